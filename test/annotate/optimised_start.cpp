// A fixture for annotate-run's tests (test_build_flags.py), built optimised: main begins with a library call
// that g++ inlines, so that its first line is a header's, and clang++ inlines the constructors.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

class Box {
public:
    explicit Box(std::string name) : name_(std::move(name)) { std::cout << "Box " << name_ << "\n"; }
    Box(const Box& other) : name_(other.name_) { std::cout << "copy " << name_ << "\n"; }
    Box& operator=(const Box&) = delete;
    ~Box() { std::cout << "~Box " << name_ << "\n"; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the point
void show(Box box) { std::cout << box.name() << "\n"; }

int main() {
    Box one("one");
    std::vector<Box> boxes;
    boxes.push_back(one);
    show(boxes[0]);
}
