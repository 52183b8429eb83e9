#include "Rational.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "cout_redirect.h"

namespace {

using demos_test::CoutCapture;

// Every Rational in these tests writes to std::cout; the capture is a member
// of the fixture, so it outlives the values made in each test's body.
class RationalTest : public ::testing::Test {
protected:
    CoutCapture out;
};

// A value stored exactly as given, unreduced: stream extraction is the one
// operation that stores its input as it comes.
Rational unreduced(int nom, int denom) {
    Rational r;
    std::istringstream input(std::to_string(nom) + " " + std::to_string(denom));
    input >> r;
    return r;
}

// --- Construction from two integers, and reduction ---------------------------

struct ReductionCase {
    int valNom;
    int valDenom;
    int nom;
    int denom;
};

void PrintTo(const ReductionCase& c, std::ostream* os) { *os << c.valNom << ", " << c.valDenom; }

class ReductionTest : public RationalTest, public ::testing::WithParamInterface<ReductionCase> {};

TEST_P(ReductionTest, ReducesAndTraces) {
    const ReductionCase c = GetParam();
    Rational r(c.valNom, c.valDenom);
    EXPECT_EQ(r.getNom(), c.nom);
    EXPECT_EQ(r.getDenom(), c.denom);
    EXPECT_EQ(out.take(), " constructor by parameters Rational : " + std::to_string(c.nom) + " / " +
                              std::to_string(c.denom) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Documented, ReductionTest,
                         ::testing::Values(ReductionCase{2, 3, 2, 3}, ReductionCase{6, 4, 3, 2},
                                           ReductionCase{4, -6, 2, -3},  // the sign stays in the denominator
                                           ReductionCase{-4, -6, -2, -3}, ReductionCase{-2, 1, -2, 1},
                                           ReductionCase{3, 0, 3, 1},  // a zero denominator becomes 1, unreduced
                                           ReductionCase{1836311903, 1134903170, 1836311903, 1134903170}));

// Values that a reduction by repeated subtraction would never finish, or
// would take seconds over, or whose magnitude overflows.
INSTANTIATE_TEST_SUITE_P(
    Extremes, ReductionTest,
    ::testing::Values(ReductionCase{0, -6, 0, -1}, ReductionCase{0, 5, 0, 1}, ReductionCase{0, 0, 0, 1},
                      ReductionCase{INT_MIN, 0, INT_MIN, 1}, ReductionCase{INT_MIN, 2, -1073741824, 1},
                      ReductionCase{INT_MIN, INT_MIN, -1, -1}, ReductionCase{INT_MIN, 1, INT_MIN, 1},
                      ReductionCase{1, INT_MIN, 1, INT_MIN}, ReductionCase{INT_MAX, 1, INT_MAX, 1},
                      ReductionCase{INT_MAX, INT_MAX, 1, 1}, ReductionCase{INT_MAX, -INT_MAX, 1, -1},
                      ReductionCase{1000000000, 3, 1000000000, 3}, ReductionCase{-1000000000, 4, -250000000, 1}));

// --- The other constructors and the destructor -------------------------------

TEST_F(RationalTest, DefaultIsZeroOverOne) {
    Rational r;
    EXPECT_EQ(r.getNom(), 0);
    EXPECT_EQ(r.getDenom(), 1);
    EXPECT_EQ(out.take(), " implicit constructor Rational(0,1)\n");
}

TEST_F(RationalTest, ConversionFromIntIsUnreduced) {
    Rational r(7);
    EXPECT_EQ(r.getNom(), 7);
    EXPECT_EQ(r.getDenom(), 1);
    EXPECT_EQ(out.take(), " conversion constructor Rational (from int): 7 / 1\n");
}

TEST_F(RationalTest, IntConvertsImplicitly) {
    const Rational r = -3;
    static_cast<void>(r);
    EXPECT_EQ(out.take(), " conversion constructor Rational (from int): -3 / 1\n");
}

TEST_F(RationalTest, CopyKeepsFieldsAndBothEndsAreTraced) {
    {
        Rational source(4, -6);
        Rational copy(source);
        EXPECT_EQ(copy.getNom(), 2);
        EXPECT_EQ(copy.getDenom(), -3);
    }
    EXPECT_EQ(out.text(),
              " constructor by parameters Rational : 2 / -3\n"
              " copy constructor Rational from 2/-3\n"
              " destructor Rational for 2/-3\n"
              " destructor Rational for 2/-3\n");
}

TEST_F(RationalTest, CopyOfAnUnreducedValueStaysUnreduced) {
    Rational source = unreduced(2, 4);
    out.take();
    Rational copy(source);
    EXPECT_EQ(copy.getNom(), 2);
    EXPECT_EQ(copy.getDenom(), 4);
    EXPECT_EQ(out.take(), " copy constructor Rational from 2/4\n");
}

// --- Setters -------------------------------------------------------------------

struct SetterCase {
    const char* name;
    int startNom;
    int startDenom;
    bool setsNom;  // setNom when true, setDenom when false
    int argument;
    int nom;
    int denom;
};

void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }

class SetterTest : public RationalTest, public ::testing::WithParamInterface<SetterCase> {};

TEST_P(SetterTest, SetsThenReducesWithoutTrace) {
    const SetterCase c = GetParam();
    Rational r = unreduced(c.startNom, c.startDenom);
    out.take();
    if (c.setsNom) {
        r.setNom(c.argument);
    } else {
        r.setDenom(c.argument);
    }
    EXPECT_EQ(r.getNom(), c.nom);
    EXPECT_EQ(r.getDenom(), c.denom);
    EXPECT_EQ(out.take(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, SetterTest,
                         ::testing::Values(SetterCase{"NomOfOneQuarter", 1, 4, true, 2, 1, 2},
                                           SetterCase{"NomOfDefault", 0, 1, true, 1, 1, 1},
                                           SetterCase{"DenomAfterNom", 1, 1, false, 3, 1, 3},
                                           SetterCase{"DenomZeroIgnored", 1, 3, false, 0, 1, 3},
                                           SetterCase{"DenomZeroStillReduces", 2, 4, false, 0, 1, 2},
                                           SetterCase{"DenomNegative", 2, 1, false, -4, 1, -2},
                                           SetterCase{"NomZero", 1, 3, true, 0, 0, 1},
                                           SetterCase{"DenomOnZeroNom", 0, 1, false, -6, 0, -1},
                                           SetterCase{"OnStoredZeroDenom", 3, 0, true, 6, 6, 0},
                                           SetterCase{"NomMostNegative", 1, 2, true, INT_MIN, -1073741824, 1}));

TEST_F(RationalTest, SettersOnDefaultGiveOneThird) {
    Rational r;
    r.setNom(1);
    r.setDenom(3);
    EXPECT_EQ(r.getNom(), 1);
    EXPECT_EQ(r.getDenom(), 3);
}

// --- Sign, address and increments ----------------------------------------------

TEST_F(RationalTest, UnaryPlusReturnsTheObjectItself) {
    Rational r(4, 5);
    out.take();
    const Rational& result = +r;
    EXPECT_EQ(std::addressof(result), std::addressof(r));
    EXPECT_EQ(out.take(), " unary operator + (sign) \n");
}

struct NegationCase {
    int nom;
    int denom;
    const char* trace;
};

void PrintTo(const NegationCase& c, std::ostream* os) { *os << "-(" << c.nom << "/" << c.denom << ")"; }

class NegationTest : public RationalTest, public ::testing::WithParamInterface<NegationCase> {};

TEST_P(NegationTest, NegatesTheNumeratorOnly) {
    const NegationCase c = GetParam();
    Rational r = unreduced(c.nom, c.denom);
    out.take();
    {
        const Rational negated = -r;
        static_cast<void>(negated);
        EXPECT_EQ(out.take(), c.trace);
    }
    EXPECT_EQ(r.getNom(), c.nom);  // the operand is unchanged
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NegationTest,
    ::testing::Values(NegationCase{2, 1, " unary operator - (sign) \n constructor by parameters Rational : -2 / 1\n"},
                      NegationCase{2, -3, " unary operator - (sign) \n constructor by parameters Rational : -2 / -3\n"},
                      NegationCase{2, 4, " unary operator - (sign) \n constructor by parameters Rational : -1 / 2\n"},
                      // -INT_MIN wraps to INT_MIN instead of overflowing
                      NegationCase{
                          INT_MIN, 1,
                          " unary operator - (sign) \n constructor by parameters Rational : -2147483648 / 1\n"}));

TEST_F(RationalTest, AddressOfIsOverloadedOnlyForNonConst) {
    Rational r(1, 2);
    out.take();
    Rational* pr = &r;
    EXPECT_EQ(pr, std::addressof(r));
    EXPECT_EQ(out.take(), " adress operator & for crt obj: 1 / 2\n");

    const Rational& cr = r;
    const Rational* pcr = &cr;  // the built-in address-of: no trace
    EXPECT_EQ(pcr, std::addressof(r));
    EXPECT_EQ(out.take(), "");
}

TEST_F(RationalTest, PrefixIncrementAddsOneWholeInPlace) {
    Rational r(1, 5);
    out.take();
    Rational& result = ++r;
    EXPECT_EQ(std::addressof(result), std::addressof(r));
    EXPECT_EQ(r.getNom(), 6);
    ++r;
    EXPECT_EQ(r.getNom(), 11);
    EXPECT_EQ(r.getDenom(), 5);
    EXPECT_EQ(out.take(),
              " prefixed form of ++ for crt obj: 1 / 5\n"
              " prefixed form of ++ for crt obj: 6 / 5\n");
}

TEST_F(RationalTest, PrefixIncrementDoesNotReduce) {
    Rational r = unreduced(2, 4);
    ++r;
    EXPECT_EQ(r.getNom(), 6);
    EXPECT_EQ(r.getDenom(), 4);
}

TEST_F(RationalTest, PostfixIncrementReturnsTheOldValueWithoutACopy) {
    Rational r(11, 5);
    out.take();
    {
        Rational before = r++;
        EXPECT_EQ(before.getNom(), 11);
        EXPECT_EQ(before.getDenom(), 5);
        EXPECT_EQ(r.getNom(), 16);
        EXPECT_EQ(r.getDenom(), 5);
    }
    EXPECT_EQ(out.take(),
              " postfixed form of ++ for crt obj: 11 / 5\n"
              " constructor by parameters Rational : 11 / 5\n"
              " destructor Rational for 11/5\n");
}

TEST_F(RationalTest, PostfixIncrementReducesOnlyTheReturnedValue) {
    Rational r = unreduced(2, 4);
    Rational before = r++;
    EXPECT_EQ(before.getNom(), 1);
    EXPECT_EQ(before.getDenom(), 2);
    EXPECT_EQ(r.getNom(), 6);
    EXPECT_EQ(r.getDenom(), 4);
}

TEST_F(RationalTest, IncrementWrapsAtTheTopOfTheRange) {
    Rational r(INT_MAX);
    ++r;
    EXPECT_EQ(r.getNom(), INT_MIN);
}

// --- The three additions, and which one an expression picks --------------------

struct SelectionCase {
    const char* name;
    Rational (*expression)(Rational& r1, Rational& r2, Rational& r3);
    const char* trace;
    int nom;
    int denom;
};

void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class AdditionTest : public RationalTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(AdditionTest, PicksTheForm) {
    const SelectionCase c = GetParam();
    Rational r1(1, 5);
    Rational r2(3, 7);
    Rational r3(4, 9);
    out.take();
    {
        Rational sum = c.expression(r1, r2, r3);
        EXPECT_EQ(sum.getNom(), c.nom);
        EXPECT_EQ(sum.getDenom(), c.denom);
        sum.setNom(0);  // tells the result's destructor line from the others
    }
    EXPECT_EQ(out.take(), std::string(c.trace) + " destructor Rational for 0/1\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, AdditionTest,
    ::testing::Values(
        SelectionCase{"TwoNamedValuesUseTheFriend", [](Rational& r1, Rational& r2, Rational&) { return r1 + r2; },
                      " FRIEND : rLeft + rRight = 1 / 5 + 3 / 7\n"
                      " constructor by parameters Rational : 22 / 35\n",
                      22, 35},
        SelectionCase{"TemporaryOnTheLeftUsesTheMember",
                      [](Rational& r1, Rational& r2, Rational& r3) { return r1 + r2 + r3; },
                      " FRIEND : rLeft + rRight = 1 / 5 + 3 / 7\n"
                      " constructor by parameters Rational : 22 / 35\n"
                      " constructor by parameters Rational : 338 / 315\n"
                      " destructor Rational for 22/35\n",
                      338, 315},
        SelectionCase{"IntOnTheRightConvertsForMember", [](Rational& r1, Rational&, Rational&) { return r1 + 5; },
                      " conversion constructor Rational (from int): 5 / 1\n"
                      " constructor by parameters Rational : 26 / 5\n"
                      " destructor Rational for 5/1\n",
                      26, 5},
        SelectionCase{"IntOnTheLeftUsesTheIntFriend", [](Rational&, Rational& r2, Rational&) { return 8 + r2; },
                      " int + rRight = 8 + 3 / 7\n"
                      " constructor by parameters Rational : 59 / 7\n",
                      59, 7},
        SelectionCase{"ConstOperandUsesTheMember",
                      [](Rational& r1, Rational& r2, Rational&) {
                          const Rational& right = r2;
                          return r1 + right;
                      },
                      " constructor by parameters Rational : 22 / 35\n", 22, 35}));

struct SumCase {
    int leftNom;
    int leftDenom;
    int rightNom;
    int rightDenom;
    int nom;
    int denom;
};

void PrintTo(const SumCase& c, std::ostream* os) {
    *os << c.leftNom << "/" << c.leftDenom << " + " << c.rightNom << "/" << c.rightDenom;
}

class SumTest : public RationalTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(SumTest, AllThreeFormsAgree) {
    const SumCase c = GetParam();
    Rational left = unreduced(c.leftNom, c.leftDenom);
    Rational right = unreduced(c.rightNom, c.rightDenom);
    Rational byFriend = left + right;
    Rational byMember = Rational(left) + right;
    EXPECT_EQ(byFriend.getNom(), c.nom);
    EXPECT_EQ(byFriend.getDenom(), c.denom);
    EXPECT_EQ(byMember.getNom(), c.nom);
    EXPECT_EQ(byMember.getDenom(), c.denom);
    if (c.leftDenom == 1) {
        Rational byInt = c.leftNom + right;
        EXPECT_EQ(byInt.getNom(), c.nom);
        EXPECT_EQ(byInt.getDenom(), c.denom);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumTest,
    ::testing::Values(SumCase{1, 6, 1, 3, 1, 2},  // 9/18, reduced
                      SumCase{1, 5, 3, 7, 22, 35}, SumCase{8, 1, 1, 3, 25, 3}, SumCase{-1, 2, 1, 2, 0, 1},
                      // products and sums wrap modulo 2^32; a denominator that wraps to 0 becomes 1
                      SumCase{INT_MAX, 1, 1, 1, INT_MIN, 1}, SumCase{1, 65536, 1, 65536, 131072, 1}));

// --- Assignment, compound addition and addToThis ---------------------------------

TEST_F(RationalTest, AssignmentCopiesUnreducedAndChainsRightToLeft) {
    Rational r1(1, 5);
    Rational r2(3, 7);
    Rational r3 = unreduced(4, 8);
    out.take();
    Rational& result = (r1 = r2 = r3);
    EXPECT_EQ(std::addressof(result), std::addressof(r1));
    EXPECT_EQ(r1.getNom(), 4);
    EXPECT_EQ(r1.getDenom(), 8);
    EXPECT_EQ(r2.getNom(), 4);
    EXPECT_EQ(out.take(),
              " this = rRight = 3 / 7 = 4 / 8\n"
              " this = rRight = 1 / 5 = 4 / 8\n");
}

TEST_F(RationalTest, SelfAssignmentIsReportedWithoutEndOfLine) {
    Rational r(1, 2);
    out.take();
    Rational& same = r;
    r = same;
    EXPECT_EQ(r.getNom(), 1);
    EXPECT_EQ(r.getDenom(), 2);
    EXPECT_EQ(out.take(), " this = rRight = 1 / 2 = 1 / 2\nself assignemnt");
}

TEST_F(RationalTest, CompoundAdditionDoesNotReduceAndChainsRightToLeft) {
    Rational r1(1, 2);
    Rational r2(1, 3);
    Rational r3(2, 3);
    out.take();
    r1 += r2;
    EXPECT_EQ(r1.getNom(), 5);
    EXPECT_EQ(r1.getDenom(), 6);
    Rational& result = (r1 += r2 += r3);
    EXPECT_EQ(std::addressof(result), std::addressof(r1));
    EXPECT_EQ(r2.getNom(), 9);
    EXPECT_EQ(r2.getDenom(), 9);
    EXPECT_EQ(r1.getNom(), 99);
    EXPECT_EQ(r1.getDenom(), 54);
    EXPECT_EQ(out.take(),
              " this += rRight = 1 / 2 += 1 / 3\n"
              " this += rRight = 1 / 3 += 2 / 3\n"
              " this += rRight = 5 / 6 += 9 / 9\n");
}

TEST_F(RationalTest, CompoundAdditionOfItselfDoublesTheNumerator) {
    Rational r(1, 2);
    out.take();
    Rational& same = r;
    r += same;
    EXPECT_EQ(r.getNom(), 2);
    EXPECT_EQ(r.getDenom(), 2);
    EXPECT_EQ(out.take(), " this += rRight = 1 / 2 += 1 / 2\n");
}

TEST_F(RationalTest, AddToThisAddsInPlaceUnreduced) {
    Rational r(1, 2);
    Rational right(1, 3);
    out.take();
    r.addToThis(right);
    EXPECT_EQ(r.getNom(), 5);
    EXPECT_EQ(r.getDenom(), 6);
    r.addToThis(Rational(4, 6));  // 5/6 + 2/3 = 27/18, left unreduced
    EXPECT_EQ(r.getNom(), 27);
    EXPECT_EQ(r.getDenom(), 18);
    EXPECT_EQ(out.take(),
              " this.addToThis(rRight) = 1 / 2 .addToThis( 1 / 3)\n"
              " constructor by parameters Rational : 2 / 3\n"
              " this.addToThis(rRight) = 5 / 6 .addToThis( 2 / 3)\n"
              " destructor Rational for 2/3\n");
}

TEST_F(RationalTest, AddToThisOfItselfChangesNothing) {
    Rational r(1, 2);
    out.take();
    r.addToThis(r);
    EXPECT_EQ(r.getNom(), 1);
    EXPECT_EQ(r.getDenom(), 2);
    EXPECT_EQ(out.take(), " this.addToThis(rRight) = 1 / 2 .addToThis( 1 / 2)\n");
}

// --- Equality ----------------------------------------------------------------------

struct EqualityCase {
    int leftNom;
    int leftDenom;
    int rightNom;
    int rightDenom;
    int result;
};

void PrintTo(const EqualityCase& c, std::ostream* os) {
    *os << c.leftNom << "/" << c.leftDenom << " == " << c.rightNom << "/" << c.rightDenom;
}

class EqualityTest : public RationalTest, public ::testing::WithParamInterface<EqualityCase> {};

TEST_P(EqualityTest, ComparesFieldByField) {
    const EqualityCase c = GetParam();
    Rational left = unreduced(c.leftNom, c.leftDenom);
    Rational right = unreduced(c.rightNom, c.rightDenom);
    out.take();
    EXPECT_EQ(left == right, c.result);
    EXPECT_EQ(out.take(), " this == rRight = " + std::to_string(c.leftNom) + " / " + std::to_string(c.leftDenom) +
                              " == " + std::to_string(c.rightNom) + " / " + std::to_string(c.rightDenom) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, EqualityTest,
                         ::testing::Values(EqualityCase{1, 2, 1, 3, 0}, EqualityCase{1, 2, 2, 4, 0},
                                           EqualityCase{4, 9, 4, 9, 1}, EqualityCase{2, -3, -2, 3, 0}));

// --- Streams ---------------------------------------------------------------------------

TEST_F(RationalTest, ExtractionStoresWhatItReadsUnchecked) {
    Rational r;
    out.take();
    std::istringstream input("3 0");
    std::istream& result = (input >> r);
    EXPECT_EQ(std::addressof(result), std::addressof(input));
    EXPECT_EQ(r.getNom(), 3);
    EXPECT_EQ(r.getDenom(), 0);
    EXPECT_EQ(out.take(), " is >> r \nnom = denom = 3 / 0\n");
}

TEST_F(RationalTest, InsertionTracesOnStandardOutputAndWritesOnItsStream) {
    Rational r(3, 4);
    out.take();
    std::ostringstream os;
    std::ostream& result = (os << r);
    EXPECT_EQ(std::addressof(result), std::addressof(os));
    EXPECT_EQ(os.str(), "3 / 4\n");
    EXPECT_EQ(out.take(), " os << r for 3 / 4\n");
}

TEST_F(RationalTest, InsertionIntoStandardOutputWritesTheValueTwice) {
    Rational r(3, 4);
    out.take();
    std::cout << r;
    EXPECT_EQ(out.take(), " os << r for 3 / 4\n3 / 4\n");
}

// Input that is not two in-range integers: the extraction still ends, writes
// exactly its usual lines (whatever values it stored), and leaves the value
// usable.
struct BadInputCase {
    const char* name;
    std::string text;
};

void PrintTo(const BadInputCase& c, std::ostream* os) { *os << c.name; }

class BadInputTest : public RationalTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(BadInputTest, EndsWithItsUsualLines) {
    Rational r;
    out.take();
    std::istringstream input(GetParam().text);
    input >> r;
    const std::string shown = std::to_string(r.getNom()) + " / " + std::to_string(r.getDenom()) + "\n";
    EXPECT_EQ(out.take(), " is >> r \nnom = denom = " + shown);
    input >> r;  // a second extraction from the same exhausted or failed stream
    EXPECT_EQ(out.take(), " is >> r \nnom = denom = " + shown);
    std::cout << r;
    EXPECT_EQ(out.take(), " os << r for " + shown + shown);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(BadInputCase{"Empty", ""}, BadInputCase{"Word", "word"}, BadInputCase{"HalfTheNumbers", "7"},
                      BadInputCase{"NumeratorOutOfRange", "99999999999 1"},
                      BadInputCase{"DenominatorOutOfRange", "1 -99999999999"},
                      BadInputCase{"LimitsThatFit", "-2147483648 -1"}, BadInputCase{"HexadecimalLooking", "0x10 5"},
                      BadInputCase{"SignsOnly", "+ -"}, BadInputCase{"BlanksTabsAndNewlines", " \t\n\n"},
                      BadInputCase{"HundredThousandDigits", std::string(100000, '9')},
                      BadInputCase{"ControlAndHighBytes", std::string("\0\xff\x80 12", 6)}));

}  // namespace
