#pragma once

#include <cstdint>

class Flower;

// Sets flowers' prices: the one code outside Flower allowed to write them.
class Gardener {
public:
    // Sets f's price to p by writing its private field directly.
    void changePrice(Flower& f, int p);
};

// A flower with a price and a name text that it owns. Its constructors and
// its destructor write a trace line to standard output.
class Flower {
public:
    // A nameless flower priced 0.
    Flower();
    // A flower with its own copy of n (nameless when n is null), priced p.
    Flower(const char* n, int p);
    // A flower with its own copy of f's name (nameless when f is) and f's price.
    Flower(const Flower& f);
    // Nothing assigns flowers, and the compiler's assignment would share the
    // name text and release it twice; so there is none.
    Flower& operator=(const Flower&) = delete;
    // Writes its trace and releases the name; a nameless flower writes nothing.
    ~Flower();

    // The owned name text itself, not a copy; null when the flower has no name.
    const char* getName() const;
    int getPrice() const;
    // Replaces the owned name with a copy of n; a null n leaves the flower nameless.
    void setName(const char* n);
    void setPrice(int p);
    // "name;price;" in a new array that the caller releases with delete[];
    // for a nameless flower, an empty constant text that the caller must not release.
    const char* toString() const;
    // True when both names are the same text (or both absent) and the prices are equal.
    bool compare(Flower& f) const;

    friend bool theSameFlowerWithFriend(Flower& f1, Flower& f2);
    // Only the member that writes the price is granted access, not the whole
    // Gardener: the least access that does the job. Granting a member needs
    // Gardener's full definition, which is why it comes first in this header.
    friend void Gardener::changePrice(Flower& f, int p);

private:
    char* name;
    std::int32_t price;
};
