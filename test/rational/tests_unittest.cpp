#include "tests.h"

#include <gtest/gtest.h>

#include "cout_redirect.h"

namespace {

// The set/get check is not part of the run, so the transcript tests never see it.
TEST(TestSetGet, BuildsOneThirdOnTheStackAndOnTheHeap) {
    demos_test::CoutCapture out;
    testSetGet();
    EXPECT_EQ(out.text(),
              " implicit constructor Rational(0,1)\n"
              " implicit constructor Rational(0,1)\n"
              " destructor Rational for 1/3\n"
              " destructor Rational for 1/3\n");
}

}  // namespace
