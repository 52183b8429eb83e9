// Objects that live outside main, and a constructor that throws.
#include <iostream>
#include <stdexcept>

struct Tracked {
    int id;
    explicit Tracked(int i) : id(i) { std::cout << "Tracked(" << id << ")\n"; }
    ~Tracked() { std::cout << "~Tracked(" << id << ")\n"; }
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
};

// A learner's globals: built before main, destroyed after it.
// NOLINTBEGIN(cppcoreguidelines-avoid-non-const-global-variables,cert-err58-cpp)
struct Registry {
    static Tracked shared;
};

Tracked Registry::shared(1);
Tracked origin(2);
// Zeroed storage, larger than a page: what follows it lies past the program file's pages.
unsigned char scratch[1 << 16];
Tracked zeroed(0);
// NOLINTEND(cppcoreguidelines-avoid-non-const-global-variables,cert-err58-cpp)

struct Fragile {
    Tracked part;
    explicit Fragile(int i) : part(i) {
        if (i < 0) {
            throw std::invalid_argument("negative");
        }
        std::cout << "Fragile(" << i << ")\n";
    }
    ~Fragile() { std::cout << "~Fragile\n"; }
    Fragile(const Fragile&) = delete;
    Fragile& operator=(const Fragile&) = delete;
};

void attempt(int i) {
    try {
        Fragile f(i);
        std::cout << "built " << f.part.id << "\n";
    } catch (const std::invalid_argument& error) {
        std::cout << "caught " << error.what() << "\n";
    }
}

int main() {
    attempt(-3);
    attempt(4);
    attempt(-5);
    attempt(6);
    scratch[0] = 1;
    std::cout << "end " << Registry::shared.id << origin.id << zeroed.id << int{scratch[0]} << "\n";
}
