// A fixture for annotate-run's tests: objects of a class that declares only a destructor,
// made without any call: an aggregate's initialisation, and its implicit copy constructor,
// which is trivial (it copies the bytes inline), into a variable and into a parameter.
#include <iostream>
#include <utility>

namespace {

struct Tag {  // NOLINT(cppcoreguidelines-special-member-functions): the implicit copy is the point
    int id;
    ~Tag() { std::cout << "~Tag(" << id << ")\n"; }
};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the copy into the parameter is the point
void show(Tag tag) { std::cout << "tag " << tag.id << "\n"; }

}  // namespace

int main() {
    Tag first{1};
    Tag second = std::move(first);  // NOLINT(performance-move-const-arg): its destructor suppresses its move
    show(second);
    std::cout << "ids " << first.id << second.id << "\n";  // NOLINT(bugprone-use-after-move): a copy
}
