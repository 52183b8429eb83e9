// A fixture for annotate-run's tests: by-value parameters of a traced class that
// clang++ describes with location lists, so that gdb cannot read them in an outer
// frame while a callee runs (a push_back, a member's constructor, a thread's start).
#include <array>
#include <iostream>
#include <thread>
#include <utility>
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

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): where keep() keeps its cells
std::vector<Cell> all;

void keep(Cell cell) { all.push_back(std::move(cell)); }

template <typename T>
class Box {
public:
    Box(int tag, T held) : tag_(tag), held_(std::move(held)) {}

    int tag() const { return tag_; }

private:
    int tag_;
    T held_;
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the point
int sum(std::array<Cell, 3> cells) {
    int total = 0;
    for (const Cell& cell : cells) {
        total += cell.get();
    }
    return total;
}

class Worker {
public:
    explicit Worker(int id) : id_(id) { std::cout << "Worker(" << id_ << ")\n"; }
    Worker(const Worker& other) : id_(other.id_) { std::cout << "copy Worker(" << id_ << ")\n"; }
    Worker(Worker&& other) noexcept : id_(other.id_) { std::cout << "move Worker(" << id_ << ")\n"; }
    Worker& operator=(const Worker&) = default;
    Worker& operator=(Worker&&) = default;
    ~Worker() { std::cout << "~Worker(" << id_ << ")\n"; }

    int id() const { return id_; }

private:
    int id_;
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the point
void job(Worker worker, int times) { std::cout << "job " << worker.id() * times << "\n"; }

}  // namespace

int main() {
    keep(Cell(1));
    Box<Cell> box(2, Cell(3));
    std::cout << "tag " << box.tag() << "\n";
    std::cout << "sum " << sum({Cell(4), Cell(5), Cell(6)}) << "\n";
    // One statement: main waits in join() while the thread runs, so the order is always the same.
    std::thread(job, Worker(7), 2).join();
    all.clear();
}
