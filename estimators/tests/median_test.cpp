/*
 * Checks that median sorts its argument in place by a total order and returns the middle element,
 * or the mean of the two middle ones. The order is negative NaN, −inf, negatives, −0, +0,
 * positives, +inf, then positive NaN. An empty vector throws InternalFault.
 */
#include <brimsel/util/median.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/fault.hpp>

namespace {

using brimsel::util::median;

using tolvane_testing::kNaN;
using tolvane_testing::kInf;

struct MedianCase {
    const char* name;
    std::vector<double> values;
    double expected;  // compared bitwise, NaN by isnan
};

TEST(Median, Examples) {
    const std::vector<MedianCase> cases = {
        {"odd", {3, 1, 2}, 2.0},
        {"even", {4, 1, 3, 2}, 2.5},
        {"single", {-7.5}, -7.5},
        {"positive NaN sorts last", {kNaN, 1}, kNaN},
        {"negative NaN sorts first", {-kNaN, 1, 2}, 1.0},
        {"NaN above +inf", {kNaN, kInf, 0}, kInf},
        {"signed zeros ordered", {0.0, -0.0, 1.0}, 0.0},
        {"signed zeros mean", {0.0, -0.0}, 0.0},
        {"both middle -0", {-0.0, -0.0, 5.0, -1.0}, -0.0},
        {"infinities", {-kInf, kInf}, kNaN},
    };
    for (const auto& c : cases) {
        // A fresh copy is made on each pass, because median reorders the vector it is given.
        std::vector<double> v = c.values;
        const double got = median(v);
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
            // EXPECT_EQ treats −0 and +0 as equal, so the sign bit is compared separately; for
            // {−0, −0, 5, −1} the middle pair is −0, −0, and their mean must stay −0.
            EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.name;
        }
    }
}

TEST(Median, SortsInPlaceByTotalOrder) {
    std::vector<double> v = {kNaN, 2.0, -kNaN, 0.0, -0.0, -kInf};
    median(v);
    EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
    EXPECT_EQ(v[1], -kInf);
    EXPECT_TRUE(v[2] == 0.0 && std::signbit(v[2]));
    EXPECT_TRUE(v[3] == 0.0 && !std::signbit(v[3]));
    EXPECT_EQ(v[4], 2.0);
    EXPECT_TRUE(std::isnan(v[5]) && !std::signbit(v[5]));
}

TEST(Median, EmptyIsInternalFault) {
    std::vector<double> v;
    EXPECT_THROW(median(v), brimsel_core::InternalFault);
}

}  // namespace
