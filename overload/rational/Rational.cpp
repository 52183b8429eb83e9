#include "Rational.h"

#include <cstdint>
#include <iostream>

namespace {

// Signed overflow is undefined behaviour in C++, so the arithmetic is done on
// unsigned 32-bit values, which wrap modulo 2^32, and the bits are read back
// as signed (two's complement on every compiler this builds with).
std::int32_t asSigned(std::uint32_t bits) { return static_cast<std::int32_t>(bits); }
std::uint32_t asBits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) { return asSigned(asBits(a) + asBits(b)); }
std::int32_t wrappingMul(std::int32_t a, std::int32_t b) { return asSigned(asBits(a) * asBits(b)); }
std::int32_t wrappingNeg(std::int32_t a) { return asSigned(0U - asBits(a)); }

// The numerator of a/b + c/d over the common denominator b*d: a*d + b*c.
std::int32_t crossSum(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    return wrappingAdd(wrappingMul(a, d), wrappingMul(b, c));
}

// |value| without overflow: |INT32_MIN| is 2^31, which only an unsigned type holds.
std::uint32_t magnitude(std::int32_t value) { return value < 0 ? 0U - asBits(value) : asBits(value); }

// Euclid by remainder: at most 44 steps for magnitudes up to 2^31. Most quotients
// are 1 (all of them for neighbouring Fibonacci numbers, the longest case), so
// one subtraction usually gives the remainder without a division.
std::uint32_t greatestCommonDivisor(std::uint32_t a, std::uint32_t b) {
    while (b != 0) {
        std::uint32_t remainder = a >= b ? a - b : a;
        if (remainder >= b) {
            remainder %= b;
        }
        a = b;
        b = remainder;
    }
    return a;
}

// value / divisor for a divisor from 1 to 2^31 that divides value exactly;
// computed in 64 bits because 2^31 is not a 32-bit signed number.
std::int32_t exactQuotient(std::int32_t value, std::uint32_t divisor) {
    return static_cast<std::int32_t>(std::int64_t{value} / std::int64_t{divisor});
}

}  // namespace

Rational::Rational() : nom(0), denom(1) { std::cout << " implicit constructor Rational(0,1)" << std::endl; }

Rational::Rational(int valNom, int valDenom) : nom(valNom), denom(valDenom != 0 ? valDenom : 1) {
    std::cout << " constructor by parameters Rational : ";
    if (valDenom != 0) {
        simplify();
    }
    std::cout << nom << " / " << denom << std::endl;
}

Rational::Rational(int no) : nom(no), denom(1) {
    std::cout << " conversion constructor Rational (from int): " << nom << " / " << denom << std::endl;
}

Rational::Rational(const Rational& r) : nom(r.nom), denom(r.denom) {
    std::cout << " copy constructor Rational from " << r.nom << "/" << r.denom << std::endl;
}

Rational::~Rational() { std::cout << " destructor Rational for " << nom << "/" << denom << std::endl; }

void Rational::setNom(int valNom) {
    nom = valNom;
    simplify();
}

void Rational::setDenom(int valDenom) {
    if (valDenom != 0) {
        denom = valDenom;
    }
    simplify();
}

int Rational::getNom() { return nom; }

int Rational::getDenom() { return denom; }

// The divisor is positive, so the signs stay where they are: 4/-6 gives 2/-3.
// A zero numerator divides by |denom| (0/-6 gives 0/-1); a zero denominator,
// which only stream extraction can store, is left as it is.
void Rational::simplify() {
    if (denom == 0) {
        return;
    }
    const std::uint32_t divisor = greatestCommonDivisor(magnitude(nom), magnitude(denom));
    nom = exactQuotient(nom, divisor);
    denom = exactQuotient(denom, divisor);
}

const Rational& Rational::operator+() {
    std::cout << " unary operator + (sign) " << std::endl;
    return *this;
}

const Rational Rational::operator-() {  // NOLINT(readability-const-return-type): the const result is the lesson
    std::cout << " unary operator - (sign) " << std::endl;
    return Rational(wrappingNeg(nom), denom);
}

Rational* Rational::operator&() {
    std::cout << " adress operator & for crt obj: " << nom << " / " << denom << std::endl;
    return this;
}

Rational& Rational::operator++() {
    std::cout << " prefixed form of ++ for crt obj: " << nom << " / " << denom << std::endl;
    nom = wrappingAdd(nom, denom);
    return *this;
}

Rational Rational::operator++(int) {
    std::cout << " postfixed form of ++ for crt obj: " << nom << " / " << denom << std::endl;
    Rational before(nom, denom);
    nom = wrappingAdd(nom, denom);
    return before;
}

Rational Rational::operator+(const Rational& rRight) {
    return Rational(crossSum(nom, denom, rRight.nom, rRight.denom), wrappingMul(denom, rRight.denom));
}

void Rational::addToThis(const Rational& rRight) {
    std::cout << " this.addToThis(rRight) = " << nom << " / " << denom << " .addToThis( " << rRight.nom << " / "
              << rRight.denom << ")" << std::endl;
    // rRight is const here, so & is the built-in address-of and writes no trace.
    if (this != &rRight) {
        nom = crossSum(nom, denom, rRight.nom, rRight.denom);
        denom = wrappingMul(denom, rRight.denom);
    }
}

Rational& Rational::operator=(const Rational& rRight) {
    std::cout << " this = rRight = " << nom << " / " << denom << " = " << rRight.nom << " / " << rRight.denom
              << std::endl;
    if (this == &rRight) {
        std::cout << "self assignemnt";
    } else {
        nom = rRight.nom;
        denom = rRight.denom;
    }
    return *this;
}

Rational& Rational::operator+=(const Rational& rRight) {
    std::cout << " this += rRight = " << nom << " / " << denom << " += " << rRight.nom << " / " << rRight.denom
              << std::endl;
    if (this == &rRight) {
        nom = wrappingAdd(nom, nom);
    } else {
        nom = crossSum(nom, denom, rRight.nom, rRight.denom);
        denom = wrappingMul(denom, rRight.denom);
    }
    return *this;
}

int Rational::operator==(const Rational& rRight) {
    std::cout << " this == rRight = " << nom << " / " << denom << " == " << rRight.nom << " / " << rRight.denom
              << std::endl;
    return (nom == rRight.nom && denom == rRight.denom) ? 1 : 0;
}

Rational operator+(int riLeft, Rational& rRight) {
    std::cout << " int + rRight = " << riLeft << " + " << rRight.nom << " / " << rRight.denom << std::endl;
    return Rational(wrappingAdd(wrappingMul(riLeft, rRight.denom), rRight.nom), rRight.denom);
}

Rational operator+(Rational& rLeft, Rational& rRight) {
    std::cout << " FRIEND : rLeft + rRight = " << rLeft.nom << " / " << rLeft.denom << " + " << rRight.nom << " / "
              << rRight.denom << std::endl;
    return Rational(crossSum(rLeft.nom, rLeft.denom, rRight.nom, rRight.denom), wrappingMul(rLeft.denom, rRight.denom));
}

std::istream& operator>>(std::istream& is, Rational& r) {
    std::cout << " is >> r " << std::endl;
    std::cout << "nom = ";
    is >> r.nom;
    std::cout << "denom = ";
    is >> r.denom;
    std::cout << r.nom << " / " << r.denom << std::endl;
    return is;
}

std::ostream& operator<<(std::ostream& os, Rational& r) {
    std::cout << " os << r for " << r.nom << " / " << r.denom << std::endl;
    os << r.nom << " / " << r.denom << std::endl;
    return os;
}
