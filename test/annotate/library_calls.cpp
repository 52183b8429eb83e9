// A fixture for annotate-run's tests, built by them against a copy of the C++ library's
// headers outside /usr (as a compiler of one's own keeps them): std::swap's local, and
// exit() called through std::for_each.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <utility>

namespace {

class Tracked {
public:
    explicit Tracked(int value) : value_(value) { std::cout << "Tracked(" << value_ << ")\n"; }
    Tracked(const Tracked& other) : value_(other.value_) { std::cout << "copy Tracked(" << value_ << ")\n"; }
    Tracked(Tracked&& other) noexcept : value_(other.value_) { std::cout << "move Tracked(" << value_ << ")\n"; }
    Tracked& operator=(const Tracked& other) {
        if (this == &other) {
            return *this;
        }
        value_ = other.value_;
        std::cout << "copy assign " << value_ << "\n";
        return *this;
    }
    Tracked& operator=(Tracked&& other) noexcept {
        value_ = other.value_;
        std::cout << "move assign " << value_ << "\n";
        return *this;
    }
    ~Tracked() { std::cout << "~Tracked(" << value_ << ")\n"; }

private:
    int value_;
};

// NOLINTNEXTLINE(cert-err58-cpp): a global, whose death exit() brings, is the point
const Tracked global(9);

}  // namespace

int main() {
    Tracked a(1);
    Tracked b(2);
    std::swap(a, b);
    int codes[] = {0};
    std::for_each(codes, codes + 1, std::exit);
}
