#pragma once

#include <cstdint>
#include <iosfwd>

// A fraction of two 32-bit signed integers that writes a trace line to
// standard output from every constructor, the destructor and every operator,
// so a run shows each copy, each temporary and each overload it picked.
//
// Arithmetic wraps modulo 2^32; nothing fails and nothing is reported.
class Rational {
public:
    // 0/1.
    Rational();
    // valNom/valDenom reduced; a zero valDenom gives valNom/1, unreduced.
    Rational(int valNom, int valDenom);
    // no/1. Deliberately implicit: an int converts wherever a Rational is expected.
    Rational(int no);  // NOLINT(google-explicit-constructor, hicpp-explicit-conversions)
    // Takes r's fields as they are, without reducing.
    Rational(const Rational& r);
    ~Rational();

    // Sets the numerator, then reduces.
    void setNom(int valNom);
    // Sets the denominator unless valDenom is 0, then reduces in either case.
    void setDenom(int valDenom);
    int getNom();
    int getDenom();

    // Returns the object itself, unchanged.
    const Rational& operator+();
    // Returns -nom/denom, reduced (the sign moves to the numerator only).
    const Rational operator-();
    // Returns the object's address; serves every & applied to a non-const Rational.
    Rational* operator&();
    // Adds denom to nom (one whole), unreduced; returns the object.
    Rational& operator++();
    // Returns the value before the increment, reduced; the object is incremented unreduced.
    Rational operator++(int);
    // Returns the sum, reduced. Chosen unless both operands are non-const lvalues, such as
    // named values (the friend below binds those better); a const left operand finds neither.
    Rational operator+(const Rational& rRight);
    // Adds rRight in place, unreduced; adding the object to itself changes nothing.
    void addToThis(const Rational& rRight);
    // Copies rRight's fields, unreduced; returns the object so assignments chain.
    Rational& operator=(const Rational& rRight);
    // Adds rRight in place, unreduced (x += x doubles nom); returns the object.
    Rational& operator+=(const Rational& rRight);
    // 1 when both fields are equal, else 0: 1/2 and 2/4 differ.
    int operator==(const Rational& rRight);

    // riLeft + rRight, reduced.
    friend Rational operator+(int riLeft, Rational& rRight);
    // rLeft + rRight, reduced. Chosen for two non-const lvalues, such as named values.
    friend Rational operator+(Rational& rLeft, Rational& rRight);
    // Prompts on standard output and reads nom, then denom, as they come:
    // no reduction and no check of the input or of the stream's state.
    friend std::istream& operator>>(std::istream& is, Rational& r);
    // Writes a trace line on standard output, then "nom / denom" on os.
    friend std::ostream& operator<<(std::ostream& os, Rational& r);

private:
    // Divides both fields by the greatest common divisor of their magnitudes;
    // leaves a zero denominator alone.
    void simplify();

    std::int32_t nom;
    std::int32_t denom;
};
