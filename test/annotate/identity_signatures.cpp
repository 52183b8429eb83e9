// Constructors a learner writes whose parameters name the class, and copies the
// compiler writes: which of them copy, and from what.
#include <iostream>
#include <string>
#include <utility>

struct Point {
    double x;
    double y;
    Point(double px, double py) : x(px), y(py) { std::cout << "Point(x, y)\n"; }
    Point(const Point& other) : x(other.x), y(other.y) { std::cout << "Point(const Point&)\n"; }
    Point& operator=(const Point&) = delete;
    ~Point() { std::cout << "~Point\n"; }
};

// Takes a Point by reference, but copies nothing of its own class.
struct Square {
    Point corner;
    double side;
    Square(const Point& at, double length) : corner(at), side(length) { std::cout << "Square(Point, side)\n"; }
    Square(const Square&) = delete;
    Square& operator=(const Square&) = delete;
    ~Square() { std::cout << "~Square\n"; }
};

// A copy constructor with a defaulted second parameter is still the copy constructor.
struct Tally {
    int count;
    explicit Tally(int start) : count(start) { std::cout << "Tally(int)\n"; }
    Tally(const Tally& other, int extra = 0) : count(other.count + extra) { std::cout << "Tally(copy)\n"; }
    Tally& operator=(const Tally&) = delete;
    ~Tally() { std::cout << "~Tally\n"; }
};

// No copy constructor of its own: the compiler writes one, which copies the name.
struct Label {  // NOLINT(cppcoreguidelines-special-member-functions): the implicit copy is the point
    std::string text;
    explicit Label(std::string t) : text(std::move(t)) { std::cout << "Label(text)\n"; }
    ~Label() { std::cout << "~Label\n"; }
};

// Copy and swap: operator= takes its parameter by value.
class Buffer {
public:
    explicit Buffer(int n) : size_(n) { std::cout << "Buffer(int)\n"; }
    Buffer(const Buffer& other) : size_(other.size_) { std::cout << "Buffer(const Buffer&)\n"; }
    Buffer& operator=(Buffer other) {
        std::swap(size_, other.size_);
        std::cout << "Buffer::operator=(Buffer)\n";
        return *this;
    }
    ~Buffer() { std::cout << "~Buffer\n"; }

private:
    int size_;
};

struct Gem {
    int carats;
    explicit Gem(int c) : carats(c) { std::cout << "Gem(int)\n"; }
    Gem(const Gem& other) : carats(other.carats) { std::cout << "Gem(const Gem&)\n"; }
    Gem& operator=(const Gem&) = delete;
    ~Gem() { std::cout << "~Gem\n"; }
};

// Takes a Gem by value.
struct Holder {
    int id;
    Gem gem;
    // NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the point
    Holder(int i, Gem g) : id(i), gem(g) { std::cout << "Holder(int, Gem)\n"; }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { std::cout << "~Holder\n"; }
};

int main() {
    Point p(1, 2);
    Square sq(p, 3);
    Tally t(4);
    Tally u(t);
    Label first("first");
    Label second(first);
    Buffer a(1);
    Buffer b(2);
    a = b;
    Gem ruby(5);
    Holder h(6, ruby);
    std::cout << "end " << u.count << second.text << "\n";
}
