// A fixture for annotate-run --why: overloaded operators in one file, with inline
// bodies of several lines above the calls, and a function declared before it is
// defined. Each call's rivals must be named at their own lines.
#include <iostream>

namespace {

class Money {
public:
    explicit Money(int c) : cents(c) { std::cout << "Money(" << cents << ")\n"; }
    Money(const Money& other) : cents(other.cents) { std::cout << "copy Money\n"; }
    Money& operator=(const Money&) = delete;
    ~Money() { std::cout << "~Money\n"; }

    Money operator+(int more) const {
        std::cout << "member +\n";
        return Money(cents + more);
    }
    friend Money operator+(const Money& left, const Money& right) {
        std::cout << "friend + of two\n";
        return Money(left.cents + right.cents);
    }
    friend Money operator+(int more, const Money& money);
    int get() const { return cents; }

private:
    int cents;
};

Money operator+(int more, const Money& money);

Money operator+(int more, const Money& money) {
    std::cout << "friend + of int\n";
    return Money(more + money.cents);
}

}  // namespace

int main() {
    const Money a(1);
    const Money b = a + 20;  // the member: 20 cannot become a Money (explicit)
    const Money c = 5 + b;   // the friend of an int
    const Money d = a + b;   // the friend of two
    std::cout << d.get() + c.get() << "\n";
    return 0;
}
