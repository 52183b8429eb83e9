#include <iostream>
#include <string>
#include <vector>

struct Oops {
    int code;
    explicit Oops(int c) : code(c) { std::cout << "Oops " << code << '\n'; }
    Oops(const Oops& other) : code(other.code) { std::cout << "Oops copy " << code << '\n'; }
    ~Oops() { std::cout << "~Oops " << code << '\n'; }
};

class Tally {
public:
    explicit Tally(std::string name) : name_(name), total_(0) { std::cout << "Tally " << name_ << '\n'; }
    Tally(Tally&& other) noexcept : name_(std::move(other.name_)), total_(other.total_) {
        other.total_ = -1;
        std::cout << "Tally moved " << name_ << '\n';
    }
    ~Tally() { std::cout << "~Tally " << name_ << " " << total_ << '\n'; }
    void count(int n) {
        total_ += n;
        if (total_ > 10) throw Oops(total_);
        std::cout << name_ << " += " << n << " -> " << total_ << '\n';
    }
    int total() const { return total_; }

private:
    std::string name_;
    int total_;
};

void feed(Tally& tally, const std::vector<int>& numbers) {
    Tally* last = &tally;
    for (int n : numbers) {
        last->count(n);
    }
}

void guarded(Tally& tally, const std::vector<int>& numbers) {
    // A handler on one line, as a learner may write it.
    // clang-format off
    try {
        feed(tally, numbers);
    } catch (const Oops& oops) { std::cout << "guarded saw " << oops.code << '\n'; throw; }
    // clang-format on
}

int main() {
    std::vector<int> numbers;
    int n = 0;
    while (std::cin >> n) numbers.push_back(n);
    std::vector<Tally> tallies;
    tallies.emplace_back("first");
    tallies.emplace_back("second");
    // clang-format off
    try {
        guarded(tallies[1], numbers);
    } catch (Oops oops) { std::cout << "main caught " << oops.code << '\n'; }
    // clang-format on
    std::cout << "total " << tallies[1].total() << '\n';
    return 0;
}
