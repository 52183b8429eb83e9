// A learner's vectors, for the names annotate-run gives: vectors that grow and move
// or copy their elements into new storage, and vectors of shapes that hold a point.
#include <iostream>
#include <utility>
#include <vector>

struct Point {
    int x;
    int y;
    Point(int px, int py) : x(px), y(py) { std::cout << "Point(" << x << ", " << y << ")\n"; }
    Point(const Point& other) : x(other.x), y(other.y) { std::cout << "copy Point(" << x << ", " << y << ")\n"; }
    Point(Point&& other) noexcept : x(other.x), y(other.y) {
        other.x = 0;
        other.y = 0;
        std::cout << "move Point(" << x << ", " << y << ")\n";
    }
    Point& operator=(const Point&) = delete;
    Point& operator=(Point&&) = delete;
    ~Point() { std::cout << "~Point(" << x << ", " << y << ")\n"; }
};

// Its copy constructor is user-declared, so it has no move constructor: a growing
// vector copies its elements.
struct Ticket {
    int seat;
    explicit Ticket(int s) : seat(s) { std::cout << "Ticket(" << seat << ")\n"; }
    Ticket(const Ticket& other) : seat(other.seat) { std::cout << "copy Ticket(" << seat << ")\n"; }
    Ticket& operator=(const Ticket&) = delete;
    ~Ticket() { std::cout << "~Ticket(" << seat << ")\n"; }
};

// A shape of its own: traced, and it holds a point, at its start.
struct Circle {
    Point center_;
    int radius;
    Circle(int x, int y, int r) : center_(x, y), radius(r) { std::cout << "Circle(" << radius << ")\n"; }
    Circle(Circle&& other) noexcept : center_(std::move(other.center_)), radius(other.radius) {
        std::cout << "move Circle(" << radius << ")\n";
    }
    Circle(const Circle&) = delete;
    Circle& operator=(const Circle&) = delete;
    Circle& operator=(Circle&&) = delete;
    ~Circle() { std::cout << "~Circle(" << radius << ")\n"; }
};

// No constructor of its own, so not traced; its point is.
struct Pin {
    int label;
    Point at;
};

void growing() {
    std::vector<Point> points;
    points.push_back(Point(1, 1));  // NOLINT(modernize-use-emplace)
    points.push_back(Point(2, 2));  // NOLINT(modernize-use-emplace)
    points.emplace_back(3, 3);
}

void copying() {
    std::vector<Ticket> tickets;
    tickets.emplace_back(1);
    tickets.emplace_back(2);
    tickets.emplace_back(3);
    tickets.push_back(tickets[0]);  // room for it: tickets[0] stays where it is
}

void shapes() {
    std::vector<Circle> all;
    all.emplace_back(1, 1, 1);
    all.emplace_back(2, 2, 2);
    Circle* spare = new Circle(3, 3, 3);
    delete spare;
}

void pins() {
    Pin pin{1, Point(5, 5)};
    std::vector<Pin> board;
    board.push_back(pin);
    board.push_back(pin);
}

int main() {
    growing();
    copying();
    shapes();
    pins();
}
