// A fixture for annotate-run's tests: heap values reached through a pointer to their
// base class and through one to their own class. Built with -DPROBE, each special
// member also prints its `this`, and main the pointers' values.
#include <iostream>

#ifdef PROBE
#define AT " this=" << static_cast<const void*>(this)
#else
#define AT ""
#endif

class Point {
public:
    Point() { std::cout << "Point()" << AT << "\n"; }
    Point(const Point&) = delete;
    Point& operator=(const Point&) = delete;
    ~Point() { std::cout << "~Point()" << AT << "\n"; }
};

class Shape {
public:
    Shape() { std::cout << "Shape()" << AT << "\n"; }
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    virtual ~Shape() { std::cout << "~Shape()" << AT << "\n"; }
};

class Rect : public Shape {
public:
    Rect() { std::cout << "Rect()" << AT << "\n"; }
    ~Rect() override { std::cout << "~Rect()" << AT << "\n"; }

private:
    Point corner_;
};

int main() {
    Shape* owned = new Rect;
    Rect* exact = new Rect;
#ifdef PROBE
    std::cout << "owned=" << static_cast<const void*>(owned) << " exact=" << static_cast<const void*>(exact) << "\n";
#endif
    delete owned;
    delete exact;
    return 0;
}
