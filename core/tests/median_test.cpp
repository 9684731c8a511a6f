// The one median rule, through every name it goes by: the sorting `median`
// (core and scale module), and `select_median`, which must give the sorted
// median to the bit.

#include <brimsel_core/order/median.hpp>

#include <cmath>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/random_samples.hpp>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/scale/s_scale.hpp>

namespace {

using brimsel_core::InternalFault;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

using MedianFn = double (*)(std::span<double>);

// Pairs a median routine with a printable name for failure messages.
struct Named {
    const char* name;
    MedianFn fn;
};

// Only the fully sorting variants; the test of in-place order below applies to them alone.
const Named kSorting[] = {
    {"order::median", brimsel_core::order::median},
    {"scale::median", brimsel_core::scale::median},
};
// All four routines; each must give the same result on every shared case.
const Named kAll[] = {
    {"order::median", brimsel_core::order::median},
    {"scale::median", brimsel_core::scale::median},
    {"order::select_median", brimsel_core::order::select_median},
    {"scale::select_median", brimsel_core::scale::select_median},
};

// Total order: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN, and an even count averages the two
// middle values. {-inf, inf} averages to NaN. {0, -0} sorts to -0, +0, whose sum is +0. The
// 12-value ties case sorts to -inf, -0, 0, 1, 1, 2, 2, 5, 5, 5, 9, NaN, so both middle values are
// 2.
TEST(Median, Examples) {
    struct Case {
        const char* name;
        std::vector<double> values;
        double expected;  // compared bitwise, NaN by isnan
    };
    const std::vector<Case> cases = {
        {"odd", {3, 1, 2}, 2.0},
        {"even", {4, 1, 3, 2}, 2.5},
        {"single", {-7.5}, -7.5},
        {"positive NaN sorts last", {kNaN, 1}, kNaN},
        {"negative NaN sorts first", {-kNaN, 1, 2}, 1.0},
        {"NaN of either sign at an end", {kNaN, 1, -kNaN}, 1.0},
        {"NaN above +inf", {kNaN, kInf, 0}, kInf},
        {"signed zeros ordered", {0.0, -0.0, 1.0}, 0.0},
        {"-0 before +0", {0.0, -0.0, -0.0}, -0.0},
        {"signed zeros mean", {0.0, -0.0}, 0.0},
        {"both middle -0", {-0.0, -0.0, 5.0, -1.0}, -0.0},
        {"infinities", {-kInf, kInf}, kNaN},
        {"ties", {5, 5, 5, 1, 1, 9, kNaN, -0.0, 0.0, 2, 2, -kInf}, 2.0},
    };
    for (const Named& median : kAll) {
        for (const auto& c : cases) {
            std::vector<double> v = c.values;
            EXPECT_SAME(c.expected, median.fn(v)) << median.name << ": " << c.name;
        }
    }
}

TEST(Median, SortsInPlaceByTotalOrder) {
    for (const Named& median : kSorting) {
        // One value of each class: after the call the span must read -NaN, -inf, -0, +0, 2, +NaN.
        std::vector<double> v = {kNaN, 2.0, -kNaN, 0.0, -0.0, -kInf};
        median.fn(v);
        SCOPED_TRACE(median.name);
        EXPECT_TRUE(std::isnan(v[0]) && std::signbit(v[0]));
        EXPECT_EQ(v[1], -kInf);
        EXPECT_TRUE(v[2] == 0.0 && std::signbit(v[2]));
        EXPECT_TRUE(v[3] == 0.0 && !std::signbit(v[3]));
        EXPECT_EQ(v[4], 2.0);
        EXPECT_TRUE(std::isnan(v[5]) && !std::signbit(v[5]));
    }
}

// Seed 7 makes the 2000 random samples the same on every run, so a failing trial number can be
// reproduced.
TEST(Median, SelectionGivesTheSortedMedianBitForBit) {
    tolvane_testing::RandomSamples samples(7);
    for (int trial = 0; trial < 2000; ++trial) {
        const std::vector<double> x = samples.sample(samples.size(1, 400), trial % 2 == 0);
        std::vector<double> sorted = x;
        std::vector<double> selected = x;
        EXPECT_SAME(brimsel_core::order::median(sorted), brimsel_core::order::select_median(selected))
            << "trial " << trial;
    }
}

// No median exists for an empty span, so every variant must throw InternalFault instead of
// returning a value.
TEST(Median, EmptyIsInternalFault) {
    for (const Named& median : kAll) {
        std::vector<double> v;
        EXPECT_THROW(median.fn(v), InternalFault) << median.name;
    }
}

}  // namespace
