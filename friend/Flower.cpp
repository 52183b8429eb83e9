#include "Flower.h"

#include <cstddef>
#include <cstring>
#include <iostream>

#include "bounded_text.h"

namespace {

// The longest decimal text of a 32-bit price: "-2147483648".
constexpr std::size_t kMaxPriceChars = 11;

// A new array holding a copy of text, or null for a null text.
char* copyOf(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::size_t capacity = std::strlen(text) + 1;
    char* copy = new char[capacity];
    static_cast<void>(copyText(copy, capacity, text));  // fits: the capacity is the length plus one
    return copy;
}

}  // namespace

void Gardener::changePrice(Flower& f, int p) { f.price = p; }

Flower::Flower() : name(nullptr), price(0) { std::cout << "default constructor" << std::endl; }

Flower::Flower(const char* n, int p) : name(copyOf(n)), price(p) { std::cout << "constructor with param" << std::endl; }

Flower::Flower(const Flower& f) : name(copyOf(f.name)), price(f.price) { std::cout << "copy constructor" << std::endl; }

Flower::~Flower() {
    if (name != nullptr) {
        std::cout << "destructor of flower " << name << std::endl;
        delete[] name;
        name = nullptr;
    }
}

const char* Flower::getName() const { return name; }

int Flower::getPrice() const { return price; }

void Flower::setName(const char* n) {
    char* replacement = copyOf(n);
    delete[] name;
    name = replacement;
}

void Flower::setPrice(int p) { price = p; }

const char* Flower::toString() const {
    if (name == nullptr) {
        return "";
    }
    // The name, two ';', the longest price and the terminator.
    const std::size_t noChars = std::strlen(name) + 2 + kMaxPriceChars + 1;
    char* s = new char[noChars];
    char aux[kMaxPriceChars + 1];
    // Each call fits by the sizes above, so the results need no check.
    static_cast<void>(copyText(s, noChars, name));
    static_cast<void>(appendText(s, noChars, ";"));
    static_cast<void>(intToText(price, aux, sizeof aux, 10));
    static_cast<void>(appendText(s, noChars, aux));
    static_cast<void>(appendText(s, noChars, ";"));
    return s;
}

bool Flower::compare(Flower& f) const { return sameText(name, f.name) && price == f.price; }
