// The checks verify themselves with assert, in every build: an NDEBUG
// (Release) build must not silently drop them.
#undef NDEBUG
#include "tests.h"

#include <cassert>
#include <iostream>

#include "Rational.h"

// Each label is a statement of its own, so it is written before the
// expression that follows it is evaluated, under every C++ standard.

namespace {

// Deletes a heap value, if there is one, and leaves the pointer null.
void release(Rational*& pr) {
    if (pr != nullptr) {
        delete pr;
        pr = nullptr;
    }
}

// Takes its parameter by value: a named argument is copied for the call.
// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is the lesson
void printRational(Rational r) { std::cout << r.getNom() << " / " << r.getDenom() << std::endl; }

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy is the lesson
void functionWithoutReference(Rational /*r*/) { std::cout << "func with param called by value " << std::endl; }

void functionWithReference(Rational& /*r*/) { std::cout << "func with param called by address " << std::endl; }

void testConstructors() {
    Rational r1;
    assert((r1.getNom() == 0) && (r1.getDenom() == 1));
    Rational r2(2, 3);
    assert((r2.getNom() == 2) && (r2.getDenom() == 3));
    Rational r3(5);
    assert((r3.getNom() == 5) && (r3.getDenom() == 1));
    functionWithoutReference(r1);
    functionWithReference(r2);

    Rational* pr1 = new Rational;
    assert((pr1->getNom() == 0) && (pr1->getDenom() == 1));
    Rational* pr2 = new Rational(2, 3);
    assert((pr2->getNom() == 2) && (pr2->getDenom() == 3));
    Rational* pr3 = new Rational(5);
    assert((pr3->getNom() == 5) && (pr3->getDenom() == 1));
    functionWithoutReference(*pr1);
    functionWithReference(*pr2);
    release(pr3);
    release(pr2);
    release(pr1);
}

void testSign() {
    Rational r1(4, 5);
    assert((r1.getNom() == 4) && (r1.getDenom() == 5));
    Rational r2(2);
    assert((r2.getNom() == 2) && (r2.getDenom() == 1));
    Rational r3 = +r1;  // + returns r1 itself; r3 is a copy of it
    assert((r3.getNom() == 4) && (r3.getDenom() == 5));
    Rational r4 = -r2;  // - returns a new value, built directly as r4
    assert((r4.getNom() == -2) && (r4.getDenom() == 1));
}

void testAdress() {
    Rational r1(1, 2);
    Rational r2(3, 5);
    Rational* pr = &r1;  // the overloaded operator&
    assert((r1.getNom() == 1) && (r1.getDenom() == 2));
    assert((r2.getNom() == 3) && (r2.getDenom() == 5));
    assert((pr->getNom() == 1) && (pr->getDenom() == 2));
}

void testPlusPlus() {
    Rational r(1, 5);
    assert((r.getNom() == 1) && (r.getDenom() == 5));
    ++r;
    std::cout << "++r = ";
    printRational(++r);  // ++r is r itself, so the parameter is a copy
    std::cout << "r++ = ";
    printRational(r++);  // r++ returns a new value, which becomes the parameter
}

void testPlus() {
    Rational r1(1, 5);
    Rational r2(3, 7);
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    std::cout << "r1+r2 = ";
    printRational(r1 + r2);  // two named values: the friend addition
    Rational r3(4, 9);
    std::cout << "r1+r2+r3 = ";
    printRational(r1 + r2 + r3);  // a temporary on the left: the member addition
    std::cout << "nom for (r1 + r2) = ";
    std::cout << (r1 + r2).getNom();
}

void testEqual() {
    Rational r1(1, 5);
    Rational r2(3, 7);
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    r1 = r2;
    std::cout << "r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    Rational r3(4, 9);
    r1 = r2 = r3;  // r2 = r3 runs first
    std::cout << "r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    std::cout << "r3 = ";
    printRational(r3);
    std::cout << "nom for (r1=r2)= ";
    std::cout << (r1 = r2).getNom();
}

void testPlusEqual() {
    Rational r1(1, 2);
    Rational r2(1, 3);
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << " r2 = ";
    printRational(r2);
    r1 += r2;
    std::cout << "r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    Rational r3(2, 3);
    printRational(r2);
    r1 += r2 += r3;  // r2 += r3 runs first
    std::cout << "r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    std::cout << "r3 = ";
    printRational(r3);
    std::cout << "nom for (r1+=r2)=";
    std::cout << (r1 += r2).getNom();
}

void testEquality() {
    Rational r1(1, 2);
    Rational r2(1, 3);
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << " r2 = ";
    printRational(r2);
    if ((r1 == r2) == 1) {  // operator== gives an int: 1 when equal
        std::cout << " equal rational numbers " << std::endl;
    } else {
        std::cout << " different rational numbers " << std::endl;
    }
}

void testFriendPlus() {
    Rational r1(1, 2);
    Rational r2(1, 3);
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << " r2 = ";
    printRational(r2);
    Rational r3;
    r3 = r1 + 5;  // 5 becomes a temporary Rational, then the member addition
    std::cout << "r3 = ";
    printRational(r3);
    Rational r4;
    r4 = 8 + r2;  // the friend addition of an int and a Rational
    std::cout << "r4 = ";
    printRational(r4);
}

void testStream() {
    Rational r1;
    std::cin >> r1;
    std::cout << r1;
    Rational* pr1 = new Rational;
    std::cin >> *pr1;
    std::cout << *pr1;
    release(pr1);
}

void testPlusReturnValue() {
    Rational r1(1, 5);
    Rational r2(3, 7);
    Rational r3 = r1 + r2;  // the sum is built directly as r3
    std::cout << " r1 = ";
    printRational(r1);
    std::cout << "r2 = ";
    printRational(r2);
    std::cout << "r1 + r2 = ";
    printRational(r3);
}

}  // namespace

void testSetGet() {
    Rational r;
    r.setNom(1);
    r.setDenom(3);
    assert((r.getNom() == 1) && (r.getDenom() == 3));
    Rational* pr = new Rational;
    pr->setNom(1);
    pr->setDenom(3);
    assert((pr->getNom() == 1) && (pr->getDenom() == 3));
    release(pr);
}

const std::array<Check, 12> checks = {{
    {"testConstructors", "the constructors, a copy for each call by value, values on the heap", true, testConstructors},
    {"testSign", "unary + returns the object itself, unary - a new value", true, testSign},
    {"testAdress", "the overloaded address-of", true, testAdress},
    {"testPlusPlus", "prefix and postfix increment, and what each returns", true, testPlusPlus},
    {"testPlus", "which addition two named values and a temporary select", true, testPlus},
    {"testEqual", "assignment and chained assignment", true, testEqual},
    {"testPlusEqual", "compound addition, chained, and its unreduced results", true, testPlusEqual},
    {"testEquality", "the field-by-field operator==", true, testEquality},
    {"testFriendPlus", "an int on either side of an addition", true, testFriendPlus},
    {"testStream", "reading two fractions from standard input, writing them back", true, testStream},
    {"testPlusReturnValue", "a sum built directly as the variable it initialises", true, testPlusReturnValue},
    {"testSetGet", "the setters and getters", false, testSetGet},
}};

void tests() {
    for (const Check& check : checks) {
        if (check.inFullRun) {
            check.run();
        }
    }
}
