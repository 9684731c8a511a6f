/*
 * Checks Qn against hand-worked values and the plain_qn oracle. With correction on, the result is
 * the selected pairwise distance times a small-sample factor times the consistency constant; with
 * it off, only times the constant. Factors come from a table up to n = 9 and from a formula past
 * it. Fewer than two values report insufficient_data, and a zero, negative or NaN constant, or a
 * selected distance that is zero, NaN or infinite, reports degenerate_scale.
 */
#include <brimsel_core/scale/qn.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/plain_scales.hpp>
#include <tolvane_testing/support.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using brimsel_core::RobustError;
using brimsel_core::scale::Qn;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;
using tolvane_testing::plain_qn;

TEST(QnTest, TwoValues) {
    const double c = 2.2219;
    // Two values have a single distance, |1.5 - (-2.25)| = 3.75, and n = 2 reads the table's first
    // factor.
    EXPECT_EQ(*Qn(c, true).scale(std::vector<double>{1.5, -2.25}), 3.75 * (0.399 * c));
    EXPECT_EQ(*Qn(c, false).scale(std::vector<double>{1.5, -2.25}), 3.75 * c);
}

TEST(QnTest, SmallSampleFactors) {
    const double c = 2.2219;
    const double table[] = {0.399, 0.994, 0.512, 0.844, 0.611, 0.857, 0.669, 0.872};
    for (std::size_t n = 2; n <= 13; ++n) {
        std::vector<double> x;
        // Powers of two plus a small drift give distinct values with spread-out distances.
        for (std::size_t i = 0; i < n; ++i) x.push_back(std::ldexp(1.0, static_cast<int>(i)) + 0.25 * i);
        const double nd = static_cast<double>(n);
        double f;
        // The table starts at n = 2: n = 2 reads 0.399 and n = 9 reads 0.872.
        if (n <= 9) {
            f = table[n - 2];
        } else {
            // Past 9, odd and even n take different formulas: n = 10 gives 10 / 13.8 and n = 11
            // gives 11 / 12.4.
            f = n % 2 == 1 ? nd / (nd + 1.4) : nd / (nd + 3.8);
        }
        SCOPED_TRACE(n);
        // The factor and the constant are multiplied first because EXPECT_EQ compares exactly, and
        // another grouping could round differently.
        EXPECT_EQ(*Qn(c, true).scale(x), plain_qn(x) * (f * c));
        EXPECT_EQ(*Qn(c, false).scale(x), plain_qn(x) * c);
    }
}

TEST(QnTest, SelectsTheStatedOrderStatistic) {
    // Distances 1, 3, 6, 10, 2, 5, 9, 3, 7, 4; q = 2, index 2: the value 3.
    EXPECT_EQ(*Qn(1.0, false).scale(std::vector<double>{1, 2, 4, 7, 11}), 3.0);
    // Reversed input gives the same 3, so the result does not depend on input order.
    EXPECT_EQ(*Qn(1.0, false).scale(std::vector<double>{11, 7, 4, 2, 1}), 3.0);
    // NaN distances sort last.
    EXPECT_EQ(*Qn(2.2219, true).scale(std::vector<double>{1, 2, kNaN}), 1.0 * (0.994 * 2.2219));
}

TEST(QnTest, Failures) {
    struct Case {
        std::vector<double> data;
        double consistency;
        RobustError error;
    };
    // {kNaN} counts as one value, so NaNs are counted rather than dropped. In the seven-value case
    // the four tied 3s give six zero distances, which makes the selected distance 0.
    const std::vector<Case> cases = {
        {{}, 2.2219, RobustError::insufficient_data(2, 0)},
        {{1.0}, 2.2219, RobustError::insufficient_data(2, 1)},
        {{kNaN}, 2.2219, RobustError::insufficient_data(2, 1)},
        {{3, 3, 3, 3, 1, 9, 10}, 2.2219, RobustError::degenerate_scale()},
        {{4, 4}, 2.2219, RobustError::degenerate_scale()},
        {{1, 2, 3}, 0.0, RobustError::degenerate_scale()},
        {{1, 2, 3}, kNaN, RobustError::degenerate_scale()},
        {{1, 2, 3}, -2.0, RobustError::degenerate_scale()},
        {{1, kNaN}, 2.2219, RobustError::degenerate_scale()},
        {{1, kInf}, 2.2219, RobustError::degenerate_scale()},
    };
    for (const auto& c : cases) {
        // Every case runs with correction on.
        auto result = Qn(c.consistency, true).scale(c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

}  // namespace
