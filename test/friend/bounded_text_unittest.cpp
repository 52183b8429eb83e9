#include "bounded_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

namespace {

// A destination with guard bytes on both sides of its capacity, to show that
// no call writes outside it.
class Destination {
public:
    static constexpr std::size_t kGuard = 4;
    static constexpr char kFill = '#';

    explicit Destination(std::size_t capacity) : capacity_(capacity), bytes_(capacity + 2 * kGuard, kFill) {}

    char* data() { return &bytes_[kGuard]; }
    std::size_t capacity() const { return capacity_; }
    std::string text() const { return std::string(&bytes_[kGuard]); }
    bool guardsIntact() const {
        const std::string guard(kGuard, kFill);
        return bytes_.compare(0, kGuard, guard) == 0 && bytes_.compare(kGuard + capacity_, kGuard, guard) == 0;
    }

private:
    std::size_t capacity_;
    std::string bytes_;
};

TEST(CopyText, CopiesWhenTheTextAndTerminatorFit) {
    Destination dest(6);
    EXPECT_TRUE(copyText(dest.data(), dest.capacity(), "tulip"));
    EXPECT_EQ(dest.text(), "tulip");
    EXPECT_TRUE(dest.guardsIntact());
}

TEST(CopyText, RefusesATextThatLeavesNoRoomForTheTerminator) {
    Destination dest(5);
    EXPECT_FALSE(copyText(dest.data(), dest.capacity(), "tulip"));
    EXPECT_EQ(dest.text(), "");
    EXPECT_TRUE(dest.guardsIntact());
}

TEST(CopyText, RefusesNullsAndZeroCapacity) {
    Destination dest(8);
    EXPECT_FALSE(copyText(dest.data(), dest.capacity(), nullptr));
    EXPECT_EQ(dest.text(), "");
    EXPECT_FALSE(copyText(nullptr, 8, "rose"));
    Destination none(0);
    EXPECT_FALSE(copyText(none.data(), 0, ""));
    EXPECT_TRUE(none.guardsIntact());
}

TEST(AppendText, AppendsUpToTheLastCharacterOfCapacity) {
    Destination dest(9);
    ASSERT_TRUE(copyText(dest.data(), dest.capacity(), "rose"));
    EXPECT_TRUE(appendText(dest.data(), dest.capacity(), ";5;"));
    EXPECT_TRUE(appendText(dest.data(), dest.capacity(), "x"));
    EXPECT_EQ(dest.text(), "rose;5;x");
    EXPECT_TRUE(dest.guardsIntact());
}

TEST(AppendText, RefusesOneCharacterTooMany) {
    Destination dest(8);
    ASSERT_TRUE(copyText(dest.data(), dest.capacity(), "rose;5;"));
    EXPECT_FALSE(appendText(dest.data(), dest.capacity(), "x"));
    EXPECT_EQ(dest.text(), "");
    EXPECT_TRUE(dest.guardsIntact());
}

TEST(AppendText, RefusesADestinationWithoutTerminator) {
    // Exactly capacity bytes on the heap, none of them a terminator: a read
    // one byte too far is outside the allocation, where AddressSanitizer and
    // valgrind see it.
    constexpr std::size_t capacity = 4;
    const auto dest = std::make_unique<char[]>(capacity);
    std::memset(dest.get(), 'a', capacity);
    EXPECT_FALSE(appendText(dest.get(), capacity, ""));
    EXPECT_EQ(dest[0], '\0');
}

TEST(AppendText, RefusesNullsAndZeroCapacity) {
    Destination dest(8);
    ASSERT_TRUE(copyText(dest.data(), dest.capacity(), "a"));
    EXPECT_FALSE(appendText(dest.data(), dest.capacity(), nullptr));
    EXPECT_EQ(dest.text(), "");
    Destination none(0);
    EXPECT_FALSE(appendText(none.data(), 0, ""));
    EXPECT_TRUE(none.guardsIntact());
}

struct IntToTextCase {
    int value;
    int radix;
    const char* text;
};

void PrintTo(const IntToTextCase& c, std::ostream* os) { *os << c.value << " in radix " << c.radix; }

class IntToTextTest : public ::testing::TestWithParam<IntToTextCase> {};

TEST_P(IntToTextTest, WritesTheDigitsAndSign) {
    const IntToTextCase c = GetParam();
    const std::size_t exact = std::strlen(c.text) + 1;
    Destination dest(exact);
    EXPECT_TRUE(intToText(c.value, dest.data(), dest.capacity(), c.radix));
    EXPECT_EQ(dest.text(), c.text);
    EXPECT_TRUE(dest.guardsIntact());

    Destination tooSmall(exact - 1);
    EXPECT_FALSE(intToText(c.value, tooSmall.data(), tooSmall.capacity(), c.radix));
    EXPECT_TRUE(tooSmall.guardsIntact());
    if (tooSmall.capacity() > 0) {
        EXPECT_EQ(tooSmall.text(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IntToTextTest,
                         ::testing::Values(IntToTextCase{0, 10, "0"}, IntToTextCase{5, 10, "5"},
                                           IntToTextCase{999, 10, "999"}, IntToTextCase{-999, 10, "-999"},
                                           IntToTextCase{10000, 10, "10000"}, IntToTextCase{INT_MAX, 10, "2147483647"},
                                           IntToTextCase{INT_MIN, 10, "-2147483648"}, IntToTextCase{255, 16, "ff"},
                                           IntToTextCase{-5, 2, "-101"}, IntToTextCase{35, 36, "z"},
                                           // The longest text of any radix: a sign and 32 binary digits.
                                           IntToTextCase{INT_MIN, 2, "-10000000000000000000000000000000"},
                                           IntToTextCase{INT_MAX, 2, "1111111111111111111111111111111"},
                                           IntToTextCase{INT_MIN, 36, "-zik0zk"}));

TEST(IntToText, RefusesARadixOutsideTwoToThirtySix) {
    for (const int radix : {-10, 0, 1, 37}) {
        Destination dest(8);
        EXPECT_FALSE(intToText(7, dest.data(), dest.capacity(), radix)) << "radix " << radix;
        EXPECT_EQ(dest.text(), "");
    }
}

TEST(SameText, NullsAreOnlyTheSameAsEachOther) {
    EXPECT_TRUE(sameText(nullptr, nullptr));
    EXPECT_FALSE(sameText(nullptr, ""));
    EXPECT_FALSE(sameText("", nullptr));
    EXPECT_TRUE(sameText("tulip", "tulip"));
    EXPECT_FALSE(sameText("tulip", "tlip"));
    EXPECT_FALSE(sameText("tulip", "tulips"));
    EXPECT_FALSE(sameText("tulips", "tulip"));
}

}  // namespace
