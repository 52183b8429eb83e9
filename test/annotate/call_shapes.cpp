// Calls that reach a learner's objects: a member function, a function taking two by
// reference, one taking a pointer, one left by an exception; a move that empties.
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

class Account {
public:
    explicit Account(std::string owner, int balance) : owner_(std::move(owner)), balance_(balance) {
        std::cout << "open " << owner_ << "\n";
    }
    Account(Account&& other) noexcept : owner_(std::move(other.owner_)), balance_(other.balance_) {
        other.balance_ = 0;
        std::cout << "move " << owner_ << "\n";
    }
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;
    Account& operator=(Account&&) = delete;
    ~Account() { std::cout << "close " << owner_ << "\n"; }

    void deposit(int amount) { balance_ += amount; }
    void withdraw(int amount) {
        if (amount > balance_) {
            throw std::runtime_error("insufficient");
        }
        balance_ -= amount;
    }
    int balance() const { return balance_; }

private:
    std::string owner_;
    int balance_;
};

void transfer(Account& from, Account& to, int amount) {
    from.withdraw(amount);
    to.deposit(amount);
}

void audit(const Account* account) { std::cout << "audit " << account->balance() << "\n"; }

// NOLINTNEXTLINE(bugprone-exception-escape): as a learner's main, it lets a failure end the run
int main() {
    Account alice("alice", 10);
    Account bob("bob", 0);
    transfer(alice, bob, 4);
    audit(&bob);
    try {
        transfer(alice, bob, 100);
    } catch (const std::runtime_error& error) {
        std::cout << "refused: " << error.what() << "\n";
    }
    Account carol(std::move(alice));
    std::cout << carol.balance() << "\n";
}
