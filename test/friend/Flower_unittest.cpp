#include "Flower.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>

#include "cout_redirect.h"
#include "test.h"

namespace {

using demos_test::CoutCapture;

class FlowerTest : public ::testing::Test {
protected:
    CoutCapture out;
};

// The text of toString, released as its contract says.
std::string textOf(const Flower& f) {
    const char* text = f.toString();
    std::string copy(text);
    if (f.getName() != nullptr) {
        delete[] text;
    }
    return copy;
}

Flower named(const char* name, int price) {
    Flower f;
    f.setName(name);
    f.setPrice(price);
    return f;
}

// --- Construction, destruction and the name ------------------------------------

TEST_F(FlowerTest, NamelessFlowerLeavesNoDestructorLine) {
    {
        Flower f;
        EXPECT_EQ(f.getName(), nullptr);
        EXPECT_EQ(f.getPrice(), 0);
    }
    EXPECT_EQ(out.text(), "default constructor\n");
}

TEST_F(FlowerTest, ConstructorCopiesTheName) {
    char name[] = "rose";
    {
        Flower f(name, 5);
        name[0] = 'n';  // the flower owns a copy, not the caller's text
        EXPECT_STREQ(f.getName(), "rose");
        EXPECT_EQ(f.getPrice(), 5);
    }
    EXPECT_EQ(out.text(), "constructor with param\ndestructor of flower rose\n");
}

TEST_F(FlowerTest, CopyOwnsItsOwnName) {
    {
        Flower original("tulip", 10);
        Flower copy(original);
        EXPECT_NE(copy.getName(), original.getName());
        EXPECT_STREQ(copy.getName(), "tulip");
        EXPECT_EQ(copy.getPrice(), 10);
        original.setName("daisy");
        EXPECT_STREQ(copy.getName(), "tulip");
    }
    EXPECT_EQ(out.text(),
              "constructor with param\n"
              "copy constructor\n"
              "destructor of flower tulip\n"
              "destructor of flower daisy\n");
}

TEST_F(FlowerTest, SetNameReplacesTheOwnedText) {
    {
        Flower f;
        f.setName("tulip");
        const char* first = f.getName();
        EXPECT_STREQ(first, "tulip");
        f.setName("daisy");
        EXPECT_STREQ(f.getName(), "daisy");
    }
    EXPECT_EQ(out.text(), "default constructor\ndestructor of flower daisy\n");
}

TEST_F(FlowerTest, SetNameWithItsOwnNameKeepsIt) {
    Flower f("rose", 5);
    f.setName(f.getName());
    EXPECT_STREQ(f.getName(), "rose");
}

TEST_F(FlowerTest, NullNameLeavesTheFlowerNameless) {
    {
        Flower byConstructor(nullptr, 3);
        EXPECT_EQ(byConstructor.getName(), nullptr);
        Flower bySetter("rose", 5);
        bySetter.setName(nullptr);
        EXPECT_EQ(bySetter.getName(), nullptr);
    }
    EXPECT_EQ(out.text(), "constructor with param\nconstructor with param\n");
}

TEST_F(FlowerTest, CopyOfANamelessFlowerIsNameless) {
    Flower nameless;
    nameless.setPrice(7);
    Flower copy(nameless);
    EXPECT_EQ(copy.getName(), nullptr);
    EXPECT_EQ(copy.getPrice(), 7);
}

TEST(FlowerType, CannotBeAssigned) {
    // The compiler's assignment would share the name text and release it twice.
    static_assert(!std::is_copy_assignable_v<Flower>);
    static_assert(!std::is_move_assignable_v<Flower>);
    static_assert(std::is_copy_constructible_v<Flower>);
}

// --- toString --------------------------------------------------------------------

struct ToStringCase {
    const char* name;
    int price;
    const char* text;
};

void PrintTo(const ToStringCase& c, std::ostream* os) { *os << c.name << " at " << c.price; }

class FlowerToStringTest : public FlowerTest, public ::testing::WithParamInterface<ToStringCase> {};

TEST_P(FlowerToStringTest, JoinsNameAndPrice) {
    const ToStringCase c = GetParam();
    const Flower f(c.name, c.price);
    EXPECT_EQ(textOf(f), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, FlowerToStringTest,
                         ::testing::Values(ToStringCase{"rose", 5, "rose;5;"}, ToStringCase{"a", 999, "a;999;"},
                                           ToStringCase{"a", -999, "a;-999;"}, ToStringCase{"", 0, ";0;"},
                                           // prices wider than four characters
                                           ToStringCase{"a", 10000, "a;10000;"},
                                           ToStringCase{"tulip", INT_MAX, "tulip;2147483647;"},
                                           ToStringCase{"tulip", INT_MIN, "tulip;-2147483648;"}));

TEST_F(FlowerTest, ToStringOfANamelessFlowerIsEmpty) {
    const Flower f;
    EXPECT_STREQ(f.toString(), "");
}

// --- compare and the two name comparisons ----------------------------------------

TEST_F(FlowerTest, SameNamesDifferentPrices) {
    Flower f1 = named("tulip", 10);
    Flower f2 = named("tulip", 5);
    EXPECT_FALSE(f1.compare(f2));
    EXPECT_FALSE(f2.compare(f1));
    EXPECT_TRUE(theSameFlowerWithoutFriend(f1, f2));
    EXPECT_TRUE(theSameFlowerWithFriend(f1, f2));
    f2.setPrice(10);
    EXPECT_TRUE(f1.compare(f2));
}

TEST_F(FlowerTest, DifferentNamesWhateverThePrices) {
    Flower f1 = named("tulip", 5);
    Flower f2 = named("tlip", 5);
    EXPECT_FALSE(f1.compare(f2));
    EXPECT_FALSE(theSameFlowerWithoutFriend(f1, f2));
    EXPECT_FALSE(theSameFlowerWithFriend(f1, f2));
}

TEST_F(FlowerTest, NamelessFlowersShareANameOnlyWithEachOther) {
    Flower nameless1;
    Flower nameless2;
    Flower rose = named("rose", 0);
    EXPECT_TRUE(nameless1.compare(nameless2));
    EXPECT_TRUE(theSameFlowerWithoutFriend(nameless1, nameless2));
    EXPECT_TRUE(theSameFlowerWithFriend(nameless1, nameless2));
    EXPECT_FALSE(nameless1.compare(rose));
    EXPECT_FALSE(rose.compare(nameless1));
    EXPECT_FALSE(theSameFlowerWithoutFriend(nameless1, rose));
    EXPECT_FALSE(theSameFlowerWithFriend(rose, nameless1));
}

// --- The gardener ------------------------------------------------------------------

TEST_F(FlowerTest, GardenerChangesThePriceSilently) {
    Flower f("rose", 5);
    out.take();
    Gardener g;
    g.changePrice(f, 100);
    EXPECT_EQ(f.getPrice(), 100);
    EXPECT_STREQ(f.getName(), "rose");
    EXPECT_EQ(out.take(), "");
}

}  // namespace
