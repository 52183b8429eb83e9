#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class Box {
public:
    Box(int size, std::string label) : size_(size), label_(std::move(label)) {
        std::cout << "<b>Box</b> " << label_ << '\n';
    }
    Box(const Box& other) : size_(other.size_), label_(other.label_) { std::cout << " copy " << label_ << '\n'; }
    Box(Box&& other) noexcept : size_(other.size_), label_(std::move(other.label_)) {
        other.size_ = 0;
        std::cout << " move " << label_ << '\n';
    }
    Box& operator=(const Box& other) {
        size_ = other.size_;
        label_ = other.label_;
        std::cout << " assign " << label_ << '\n';
        return *this;
    }
    ~Box() { std::cout << " ~Box " << label_ << '\n'; }
    int size() const { return size_; }

private:
    int size_;
    std::string label_;
};

void show(Box box) {
    std::cout << "<img src=x onerror=\"document.title='pwned'\"> " << box.size() << '\n';
    std::cout << "<!--<script> {{CHART}} {{DATA}}" << '\n';
}

void inner(const Box& box) {
    if (box.size() > 2) {
        throw std::runtime_error("<script>document.title='pwned'</script>");
    }
}

void outer(const Box& box) {
    Box local(box.size(), "<i>local</i>");
    inner(box);
}

int main() {
    int n = 0;
    std::cin >> n;
    Box a(n, "<u>a</u>");
    show(a);
    show(Box(4, "<s>t</s>"));
    Box b(1, "b");
    b = a;
    std::vector<Box> boxes;
    boxes.push_back(Box(2, "v1"));
    boxes.push_back(std::move(b));
    try {
        outer(a);
    } catch (const std::exception& error) {
        std::cout << "caught " << error.what() << '\n';
    }
    return 0;
}
