// A learner's methods named as the C library's functions, and exit() called from a
// function rather than main's return.
#include <cstdlib>
#include <iostream>
#include <string>

struct Item {
    int id;
    explicit Item(int i) : id(i) { std::cout << "Item(" << id << ")\n"; }
    ~Item() { std::cout << "~Item(" << id << ")\n"; }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

class Logger {
public:
    void write(const std::string& text) { std::cout << "log: " << text << "\n"; }
    void exit() { std::cout << "log closed\n"; }
};

void finish(int status) {
    std::cout << "finishing\n";
    std::exit(status);
}

int main() {
    static Item kept(1);
    Item local(2);
    Logger log;
    log.write("hello");
    log.exit();
    std::cout << "after log.exit\n";
    finish(3);
}
