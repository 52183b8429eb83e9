// A fixture for annotate-run's tests: exceptions of an aggregate with a traced destructor,
// whose objects no constructor makes: built by aggregate initialisation at the throw, or
// copied from a Tag, and caught by reference and by value.
#include <iostream>

struct Tag {  // NOLINT(cppcoreguidelines-special-member-functions): an aggregate, copied trivially
    int code;
    ~Tag() { std::cout << "~Tag(" << code << ")\n"; }
};

void fail() { throw Tag{4}; }

void again(int code) { throw Tag{code}; }

void copied() {
    Tag tag{6};
    throw Tag{tag};
}

void plain() {
    Tag tag{7};
    throw tag;  // NOLINT(misc-throw-by-value-catch-by-reference,cert-err09-cpp,cert-err61-cpp): a copy
}

int main() {
    try {
        fail();
    } catch (const Tag& tag) {
        std::cout << "caught " << tag.code << "\n";
    }
    try {
        again(5);
    } catch (Tag tag) {  // NOLINT(misc-throw-by-value-catch-by-reference,cert-err09-cpp,cert-err61-cpp)
        std::cout << "caught " << tag.code << "\n";
    }
    try {
        copied();
    } catch (const Tag&) {
        std::cout << "caught\n";
    }
    try {
        plain();
    } catch (const Tag&) {
        std::cout << "caught\n";
    }
}
