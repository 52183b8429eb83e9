// A fixture for annotate-run's tests: objects that are not variables, each named as what
// it is: a union with a constructor and a destructor, the elements of a new[] array, an
// object built in place in a buffer and destroyed by an explicit destructor call, and the
// exception object of a throw.
#include <iostream>
#include <new>

namespace {

union Number {
    int whole;
    float fraction;

    Number() : whole(1) { std::cout << "Number()\n"; }
    Number(const Number&) = delete;
    Number& operator=(const Number&) = delete;
    ~Number() { std::cout << "~Number()\n"; }
};

class Cell {
public:
    Cell() { std::cout << "Cell()\n"; }
    Cell(const Cell&) = delete;
    Cell& operator=(const Cell&) = delete;
    ~Cell() { std::cout << "~Cell()\n"; }
};

class Oops {
public:
    Oops() { std::cout << "Oops()\n"; }
    Oops(const Oops& /*other*/) { std::cout << "copy Oops()\n"; }
    Oops& operator=(const Oops&) = delete;
    ~Oops() { std::cout << "~Oops()\n"; }
};

}  // namespace

int main() {
    const Number number;
    std::cout << "whole " << number.whole << "\n";  // NOLINT(cppcoreguidelines-pro-type-union-access)
    Cell* cells = new Cell[2];
    delete[] cells;
    alignas(Cell) unsigned char buffer[sizeof(Cell)];
    Cell* built = new (buffer) Cell;
    built->~Cell();
    try {
        throw Oops();
    } catch (const Oops&) {
        std::cout << "caught\n";
    }
}
