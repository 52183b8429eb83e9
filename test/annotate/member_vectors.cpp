// A fixture for annotate-run's tests: a traced class whose member is a std::vector of
// another traced class, which grows. Built with -DPROBE, each special member also
// prints its `this`, and main the address of each element at the end.
#include <iostream>
#include <vector>

#ifdef PROBE
#define AT " this=" << static_cast<const void*>(this)
#else
#define AT ""
#endif

class Item {
public:
    explicit Item(int value) : value_(value) { std::cout << "Item(" << value_ << ")" << AT << "\n"; }
    Item(const Item& other) : value_(other.value_) { std::cout << "copy Item(" << value_ << ")" << AT << "\n"; }
    Item(Item&& other) noexcept : value_(other.value_) { std::cout << "move Item(" << value_ << ")" << AT << "\n"; }
    Item& operator=(const Item&) = delete;
    Item& operator=(Item&&) = delete;
    ~Item() { std::cout << "~Item(" << value_ << ")" << AT << "\n"; }

private:
    int value_;
};

class Shelf {
public:
    Shelf() { std::cout << "Shelf()" << AT << "\n"; }
    Shelf(const Shelf&) = delete;
    Shelf& operator=(const Shelf&) = delete;
    ~Shelf() { std::cout << "~Shelf()" << AT << "\n"; }

    void add(int value) { items_.emplace_back(value); }
    const std::vector<Item>& items() const { return items_; }

private:
    std::vector<Item> items_;
};

int main() {
    Shelf shelf;
    shelf.add(1);
    shelf.add(2);
#ifdef PROBE
    for (const Item& item : shelf.items()) {
        std::cout << "element " << static_cast<const void*>(&item) << "\n";
    }
#endif
    return 0;
}
