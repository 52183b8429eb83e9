// A fixture for annotate-run's tests, written as a learner would: pointers,
// references and a vector that refer to objects of a class of its own, and
// reads from standard input through std::cin and the C library. Its arguments
// name the functions to run, in order; "unsynced" first calls
// std::ios_base::sync_with_stdio(false).
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

class Cell {
public:
    explicit Cell(int v) : value(v) { std::cout << "Cell(" << value << ")\n"; }
    Cell(const Cell& other) : value(other.value) { std::cout << "copy Cell(" << value << ")\n"; }
    Cell(Cell&& other) noexcept : value(other.value) { std::cout << "move Cell(" << value << ")\n"; }
    Cell& operator=(const Cell&) = default;
    Cell& operator=(Cell&&) = default;
    ~Cell() { std::cout << "~Cell(" << value << ")\n"; }

    int get() const { return value; }

private:
    int value;
};

int both(const Cell& first, const Cell* second) {
    int sum = first.get();
    sum += second->get();
    return sum;
}

int report(const Cell* cell) {
    const Cell& same = *cell;
    std::cout << "report " << same.get() << "\n";
    return same.get();
}

int total(const std::vector<Cell>& all) {
    int sum = 0;
    for (const Cell& cell : all) {
        sum += cell.get();
    }
    return sum;
}

void aliases() {
    Cell a(1);
    Cell b(2);
    Cell* p = &a;
    Cell& r = b;
    p = &b;
    p = nullptr;
    std::cout << report(&r) << " reported\n";
    std::cout << both(a, &r) << (p == nullptr ? " without p" : "") << "\n";
    Cell* heap = new Cell(3);
    delete heap;
    heap = new Cell(6);  // where Cell(3) was, as the allocator gives it again
    std::cout << heap->get() << "\n";
    delete heap;
    std::vector<Cell> cells;
    cells.reserve(2);
    cells.emplace_back(4);
    cells.emplace_back(5);
    std::cout << cells.size() << " cells, " << total(cells) << "\n";
}

void readNumbers() {
    int first = 0;
    int second = 0;
    std::cin >> first >> second;
    std::cout << first + second << "\n";
    std::string word;
    std::cin >> word;
    std::cout << word << "\n";
}

void readC() {
    int character = std::getchar();
    char line[32] = {};
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        line[0] = '\0';
    }
    std::cout << character << " " << line;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (name == "unsynced") {
            std::ios_base::sync_with_stdio(false);
        } else if (name == "aliases") {
            aliases();
        } else if (name == "readNumbers") {
            readNumbers();
        } else if (name == "readC") {
            readC();
        }
    }
    return 0;
}
