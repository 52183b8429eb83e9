// Fields as a learner's classes hold them: a name, an owning pointer, a base's members.
#include <iostream>
#include <memory>
#include <string>
#include <utility>

class Animal {
public:
    explicit Animal(std::string name) : name_(std::move(name)) { std::cout << "Animal " << name_ << "\n"; }
    virtual ~Animal() { std::cout << "~Animal " << name_ << "\n"; }
    Animal(const Animal&) = delete;
    Animal& operator=(const Animal&) = delete;

private:
    std::string name_;
};

class Dog : public Animal {
public:
    Dog(std::string name, int age) : Animal(std::move(name)), age_(age) { std::cout << "Dog\n"; }
    ~Dog() override { std::cout << "~Dog " << age_ << "\n"; }
    Dog(const Dog&) = delete;
    Dog& operator=(const Dog&) = delete;

private:
    int age_;
};

struct Owner {
    std::unique_ptr<int> held;
    explicit Owner(int value) : held(std::make_unique<int>(value)) { std::cout << "Owner\n"; }
    Owner(Owner&& other) noexcept : held(std::move(other.held)) { std::cout << "Owner moved\n"; }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    Owner& operator=(Owner&&) = delete;
    ~Owner() { std::cout << "~Owner\n"; }
};

int main() {
    Dog rex("Rex", 3);
    Owner first(5);
    Owner second(std::move(first));
}
