// A fixture for annotate-run --why: why_rivals.cpp's class in a header of its
// own, its operators' inline bodies of several lines above the declarations
// that the calls in why_header.cpp choose between.
#ifndef WHY_HEADER_H
#define WHY_HEADER_H

#include <iostream>

class Purse {
public:
    explicit Purse(int c) : cents(c) { std::cout << "Purse(" << cents << ")\n"; }
    Purse(const Purse& other) : cents(other.cents) { std::cout << "copy Purse\n"; }
    Purse& operator=(const Purse&) = delete;
    ~Purse() { std::cout << "~Purse\n"; }

    Purse operator+(int more) const {
        std::cout << "member +\n";
        return Purse(cents + more);
    }
    friend Purse operator+(const Purse& left, const Purse& right) {
        std::cout << "friend + of two\n";
        return Purse(left.cents + right.cents);
    }
    friend Purse operator+(int more, const Purse& purse) {
        std::cout << "friend + of int\n";
        return Purse(more + purse.cents);
    }
    int get() const { return cents; }

private:
    int cents;
};

#endif
