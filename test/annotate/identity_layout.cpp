// Objects that share an address: a member at the start of its owner, the bases of a
// derived object, and a shape that holds a point.
#include <iostream>

struct Vector2 {
    int x;
    int y;
    Vector2(int px, int py) : x(px), y(py) { std::cout << "Vector2(" << x << ", " << y << ")\n"; }
    Vector2(const Vector2& other) : x(other.x), y(other.y) { std::cout << "Vector2 copy\n"; }
    Vector2& operator=(const Vector2& other) {
        if (this == &other) {
            return *this;
        }
        x = other.x;
        y = other.y;
        std::cout << "Vector2 assign\n";
        return *this;
    }
    ~Vector2() { std::cout << "~Vector2\n"; }
};

// Two vectors by reference: not a copy constructor.
struct Segment {
    Vector2 from;
    Vector2 to;
    Segment(const Vector2& a, const Vector2& b) : from(a), to(b) { std::cout << "Segment\n"; }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment() { std::cout << "~Segment\n"; }
};

class Shape {
public:
    Shape() { std::cout << "Shape\n"; }
    virtual ~Shape() { std::cout << "~Shape\n"; }
    Shape(const Shape&) = default;
    Shape& operator=(const Shape&) = default;
};

class Named {
public:
    Named() { std::cout << "Named\n"; }
    ~Named() { std::cout << "~Named " << id_ << "\n"; }
    Named(const Named&) = default;
    Named& operator=(const Named&) = default;

private:
    int id_ = 7;
};

// Two bases: one object, not three.
class Circle : public Shape, public Named {
public:
    explicit Circle(int r) : center_(0, 0), radius_(r) { std::cout << "Circle\n"; }
    ~Circle() override { std::cout << "~Circle " << radius_ << "\n"; }
    Circle(const Circle&) = default;
    Circle& operator=(const Circle&) = default;

private:
    Vector2 center_;
    int radius_;
};

int main() {
    Vector2 a(1, 2);
    Vector2 b(3, 4);
    Segment seg(a, b);
    Vector2 c(5, 6);
    seg.from = c;
    Circle circle(2);
    std::cout << "end\n";
}
