/*
 * Checks Mad(consistency).scale, which gives the median absolute deviation from the median times
 * the given constant. It checks the errors for empty data and for results that are not positive
 * and finite, and that the caller's data keeps its order. NaN and signed zeros follow the same
 * total order as the median routines.
 */
#include <brimsel_core/scale/mad.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <limits>
#include <vector>

#include <brimsel_core/scale/scale.hpp>

namespace {

using brimsel_core::RobustError;
using brimsel_core::scale::kMadConsistency;
using brimsel_core::scale::Mad;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Each case is compared with exact equality, so the consistency product must round the same way
// every time.
TEST(MadTest, MedianAbsoluteDeviationTimesConsistency) {
    struct Case {
        std::vector<double> data;
        double consistency;
        double expected;
    };
    // denorm_min is the smallest positive double; the last case shows a subnormal MAD still counts
    // as positive.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<Case> cases = {
        // median 2.5, deviations 1.5, 0.5, 0.5, 1.5, median 1
        {{1, 2, 3, 4}, kMadConsistency, 1.482602218505602},
        {{4, 3, 2, 1}, kMadConsistency, 1.482602218505602},
        {{10, 1, 7, 3, 2}, 1.0, 2.0},
        {{-3, 5, 0.5, 12, 7, -1}, 2.0, 2.0 * 4.0},
        // NaN sorts after +inf; with 2 of 3 values finite the MAD stays finite.
        {{1, 2, kNaN}, 2.0, 2.0},
        {{kNaN, kNaN, 1, 2, 3}, 1.0, 2.0},
        // A negative NaN sorts first in the data but its deviation is a
        // positive NaN and sorts last: median 1.5, deviations 0.5, 0.5, 1.5, NaN.
        {{-kNaN, 1, 2, 3}, 1.0, 1.0},
        {{1, 2, kInf}, 1.0, 1.0},
        // A positive subnormal result passes the positive-value test.
        {{0, 2 * tiny, 4 * tiny}, 1.0, 2 * tiny},
    };
    // ASSERT stops a case on failure so that *result is never read from an error.
    for (const auto& c : cases) {
        auto result = Mad(c.consistency).scale(c.data);
        ASSERT_TRUE(result.ok()) << result.error().message();
        EXPECT_EQ(*result, c.expected);
    }
}

// Empty data is reported as insufficient_data(1, 0) even when the constant is NaN, so it is
// checked first. Any other non-positive or non-finite result becomes degenerate_scale. For
// {5,5,5,1,9} the median is 5 and the deviations are 0,0,0,4,4, with median 0. For ±1.5e308 the
// deviation median 1.5e308 times 1.4826 overflows to inf.
TEST(MadTest, Failures) {
    struct Case {
        std::vector<double> data;
        double consistency;
        RobustError error;
    };
    const std::vector<Case> cases = {
        {{}, kMadConsistency, RobustError::insufficient_data(1, 0)},
        {{}, kNaN, RobustError::insufficient_data(1, 0)},
        {{5}, kMadConsistency, RobustError::degenerate_scale()},
        {{5, 5, 5, 1, 9}, kMadConsistency, RobustError::degenerate_scale()},
        {{1, 2, 3}, 0.0, RobustError::degenerate_scale()},
        {{1, 2, 3}, -1.0, RobustError::degenerate_scale()},
        {{1, 2, 3}, kNaN, RobustError::degenerate_scale()},
        {{1, 2, 3}, kInf, RobustError::degenerate_scale()},
        {{kInf, kInf, 1}, 1.0, RobustError::degenerate_scale()},                     // inf - inf
        {{-1.5e308, 0, 1.5e308}, kMadConsistency, RobustError::degenerate_scale()},  // overflows
        {{kNaN, kNaN, 1}, 1.0, RobustError::degenerate_scale()},
    };
    for (const auto& c : cases) {
        auto result = Mad(c.consistency).scale(c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

// The median routines sort their input in place, yet the caller's order here survives scale.
TEST(MadTest, LeavesTheDataUntouched) {
    const std::vector<double> data = {9, 1, 5, 3};
    const std::vector<double> copy = data;
    ASSERT_TRUE(Mad(1.0).scale(data).ok());
    EXPECT_EQ(data, copy);
}

}  // namespace
