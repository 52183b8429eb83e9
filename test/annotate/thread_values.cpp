// A fixture for annotate-run's tests: threads started by a statement of their own and
// joined by the next, one that takes a traced object by value (a copy, then a move) and
// one that takes an int and writes nothing.
#include <iostream>
#include <thread>
#include <utility>

namespace {

class Worker {
public:
    explicit Worker(int id) : id_(id) { std::cout << "Worker(" << id_ << ")\n"; }
    Worker(const Worker& other) : id_(other.id_) { std::cout << "copy Worker(" << id_ << ")\n"; }
    Worker(Worker&& other) noexcept : id_(other.id_) { std::cout << "move Worker(" << id_ << ")\n"; }
    Worker& operator=(const Worker&) = delete;
    Worker& operator=(Worker&&) = delete;
    ~Worker() { std::cout << "~Worker(" << id_ << ")\n"; }
    int id() const { return id_; }

private:
    int id_;
};

void job(Worker worker) { std::cout << "job " << worker.id() << "\n"; }  // NOLINT: the copy is the point

int counted = 0;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables): what the threads share

void count(int times) {
    for (int i = 0; i < times; ++i) {
        ++counted;
    }
}

}  // namespace

int main() {
    Worker w(1);
    std::thread first(job, w);
    first.join();
    std::thread second(job, std::move(w));
    second.join();
    std::thread quiet(count, 3);
    quiet.join();
    std::cout << "counted " << counted << "\n";
}
