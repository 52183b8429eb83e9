// A fixture for annotate-run's tests: objects of a class that declares only a destructor,
// made without any call: an aggregate's initialisation, and its implicit copy constructor,
// which is trivial (it copies the bytes inline), into a variable, a parameter and a
// handler's variable; and again in each pass of a loop.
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
    for (int i = 2; i < 4; ++i) {
        const Tag each{i};
        std::cout << "each " << each.id << "\n";
    }
    try {
        throw Tag{4};
    } catch (Tag caught) {  // NOLINT(misc-throw-by-value-catch-by-reference,cert-err09-cpp,cert-err61-cpp)
        std::cout << "caught " << caught.id << "\n";
    }
    std::cout << "after\n";
}
