#include "test.h"

#include <cstdlib>
#include <iostream>

#include "Flower.h"
#include "bounded_text.h"

bool theSameFlowerWithoutFriend(Flower& f1, Flower& f2) { return sameText(f1.getName(), f2.getName()); }

bool theSameFlowerWithFriend(Flower& f1, Flower& f2) { return sameText(f1.name, f2.name); }

namespace {

// Builds the same two flowers for either name comparison, and writes its verdict.
void compareTulipWithTlip(bool (*sameName)(Flower&, Flower&)) {
    Flower f1;
    f1.setName("tulip");
    f1.setPrice(10);
    Flower f2;
    f2.setName("tlip");
    f2.setPrice(5);
    if (sameName(f1, f2)) {
        std::cout << " the same flower ... " << std::endl;
    } else {
        std::cout << " different flowers ... " << std::endl;
    }
}

}  // namespace

void withoutFriend() { compareTulipWithTlip(theSameFlowerWithoutFriend); }

void withFriend() { compareTulipWithTlip(theSameFlowerWithFriend); }

void friendGlobalFunction() {
    withoutFriend();
    withFriend();
}

void friendMemberFunction() {
    Flower f;
    f.setName("daisy");
    Gardener g;
    g.changePrice(f, 100);
    std::cout << f.getPrice() << std::endl;
}

void friendClass() {
    Flower f;
    f.setName("rose");
    f.setPrice(5);
    Gardener g;
    g.changePrice(f, 100);
    std::cout << f.getName() << " " << f.getPrice() << std::endl;
}

int main() {
    friendGlobalFunction();
    friendMemberFunction();
    friendClass();
    std::cout << " good job! " << std::endl;
    // The transcript is the program's whole result: one that could not be
    // written (standard output closed, the disk full) is not a success.
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "friend-demo: the transcript could not be written to standard output" << std::endl;
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
