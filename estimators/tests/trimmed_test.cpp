/*
 * Tests the trimmed and winsorized means and their shared helper. The sample is copied and sorted,
 * and k = floor(alpha·n) values are dropped from each end or replaced by the nearest kept value.
 * The sum runs in ascending order from -0.0. An empty sample is reported before alpha is checked;
 * alpha of 0.5, negative, NaN or infinite is rejected.
 */
#include <brimsel/location/trimmed.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::location::sort_and_trim_count;
using brimsel::location::trimmed_mean;
using brimsel::location::winsorized_mean;
using brimsel_core::RobustError;

using tolvane_testing::kNaN;

struct MeanCase {
    const char* name;
    std::vector<double> sample;
    double alpha;
    double trimmed;
    double winsorized;
};

TEST(TrimmedMeans, Examples) {
    // Second case sorted: 1 2 3 4 6 7 8 9 10 50, k = floor(2.5) = 2; the middle six sum to 37, and
    // winsorizing adds two 3s and two 9s for 61/10. Also 0.19999·5 = 0.99995 floors to k = 0.
    const std::vector<MeanCase> cases = {
        {"k = 1 of 5", {100, 2, 4, 1, 3}, 0.2, 3.0, (4.0 * 1 + (2.0 * 1 + 9.0)) / 5},
        {"alpha 0.25 of 10 trims 2",
         {10, 1, 9, 2, 8, 3, 7, 4, 6, 50},
         0.25,
         37.0 / 6,
         (9.0 * 2 + (3.0 * 2 + 37.0)) / 10},
        {"alpha 0 is the mean", {4, 1, 3, 2}, 0.0, 2.5, 2.5},
        // Summed in ascending order: -1e16 absorbs each 1, then cancels.
        // In index order the result would be 0.4.
        {"ascending summation", {1e16, 1, -1e16, 1, 1}, 0.0, 0.0, 0.0},
        {"floor of alpha * n", {1, 2, 3, 4, 100}, 0.19999, 22.0, 22.0},
        {"-0.0 alpha", {1, 2, 6}, -0.0, 3.0, 3.0},
        {"NaN sorts last and is trimmed", {kNaN, 1, 2, 3, -kNaN}, 0.2, 2.0, 2.0},
    };
    // Result 2 in the NaN case needs one NaN at each end: -NaN sorts first, NaN last, and k = 1
    // removes both.
    for (const auto& c : cases) {
        const auto t = trimmed_mean(c.sample, c.alpha);
        const auto w = winsorized_mean(c.sample, c.alpha);
        ASSERT_TRUE(t.ok() && w.ok()) << c.name;
        EXPECT_EQ(*t, c.trimmed) << c.name;
        EXPECT_EQ(*w, c.winsorized) << c.name;
    }
}

// 0.0 + -0.0 is +0.0, so the sign survives only if the sum starts from -0.0; alpha 0.3 on three
// values gives k = 0.
TEST(TrimmedMeans, SumStartsFromNegativeZero) {
    const std::vector<double> zeros = {-0.0, -0.0, -0.0};
    EXPECT_TRUE(std::signbit(*trimmed_mean(zeros, 0.0)));
    EXPECT_TRUE(std::signbit(*winsorized_mean(zeros, 0.3)));
}

TEST(TrimmedMeans, Errors) {
    struct Case {
        std::vector<double> sample;
        double alpha;
        RobustError expected;
    };
    // The empty sample is reported even against a NaN alpha.
    const std::vector<Case> cases = {
        {{}, 0.1, RobustError::insufficient_data(1, 0)},
        {{}, kNaN, RobustError::insufficient_data(1, 0)},
        {{1, 2, 3}, 0.5, RobustError::invalid_tuning(0.5)},
        {{1, 2, 3}, -0.1, RobustError::invalid_tuning(-0.1)},
        {{1, 2, 3}, kNaN, RobustError::invalid_tuning(kNaN)},
        {{1, 2, 3},
         std::numeric_limits<double>::infinity(),
         RobustError::invalid_tuning(std::numeric_limits<double>::infinity())},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmed_mean(c.sample, c.alpha).error(), c.expected) << c.alpha;
        EXPECT_EQ(winsorized_mean(c.sample, c.alpha).error(), c.expected) << c.alpha;
        // The helper reports the same errors in the same order.
        EXPECT_EQ(sort_and_trim_count(c.sample, c.alpha).error(), c.expected) << c.alpha;
    }
}

TEST(TrimmedMeans, SortAndTrimCount) {
    const std::vector<double> x = {3, -0.0, 1, 0.0, 2, 9, 8, 7, 6};
    const auto r = sort_and_trim_count(x, 0.49);
    ASSERT_TRUE(r.ok());
    const auto& [sorted, k] = *r;
    EXPECT_EQ(k, 4u);  // floor(0.49 * 9)
    ASSERT_EQ(sorted.size(), 9u);
    // -0.0 sorts before 0.0 although they compare equal.
    EXPECT_TRUE(std::signbit(sorted[0]) && sorted[0] == 0.0);
    EXPECT_FALSE(std::signbit(sorted[1]));
    EXPECT_EQ(sorted[8], 9.0);
    EXPECT_EQ(x[0], 3.0);  // the caller's sample is untouched
    // Sorted with k = 4, only the middle value 3 remains.
    EXPECT_EQ(*trimmed_mean(x, 0.49), 3.0);
}

}  // namespace
