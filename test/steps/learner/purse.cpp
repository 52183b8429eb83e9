#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class Purse {
public:
    Purse(std::string owner, int coins) : owner_(std::move(owner)), coins_(coins) {
        std::cout << "Purse " << owner_ << " " << coins_ << '\n';
    }
    Purse(Purse&& other) noexcept : owner_(std::move(other.owner_)), coins_(other.coins_) {
        other.coins_ = 0;
        std::cout << " move " << owner_ << '\n';
    }
    Purse& operator=(Purse&& other) noexcept {
        owner_ = std::move(other.owner_);
        coins_ = other.coins_;
        other.coins_ = 0;
        std::cout << " move= Purse(" << coins_ << ")\n";
        return *this;
    }
    ~Purse() { std::cout << " ~Purse " << owner_ << '\n'; }
    void add(int amount) {
        coins_ += amount;
        std::cout << " add " << amount << ": " << coins_ << '\n';
    }
    int coins() const { return coins_; }

private:
    std::string owner_;
    int coins_;
};

void pay(Purse& from, int amount) {
    if (amount > from.coins()) {
        throw std::runtime_error("too few coins");
    }
    from.add(-amount);
}

void shop(Purse& purse, const std::string& name) {
    Purse change(name + "'s change", 1);
    pay(purse, 100);
}

int main() {
    int amount = 0;
    std::cin >> amount;
    std::string name = "ann";
    Purse a(name, 7);
    a.add(amount);
    Purse b("bob", 2);
    b = std::move(a);
    std::vector<Purse> all;
    for (int i = 0; i < 2; ++i) {
        all.push_back(Purse(name + std::to_string(i), i));
    }
    try {
        shop(b, name);
    } catch (const std::runtime_error& error) {
        std::cout << "caught " << error.what() << '\n';
    }
    return 0;
}
