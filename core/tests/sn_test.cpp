/*
 * Tests Sn against worked values and the plain_sn oracle. Each inner median over a value's
 * distances, its own zero included, is a high median, and the outer median of those is a low
 * median. Corrected results carry a small-sample factor times the consistency constant, from a
 * table up to n = 9 and from an odd-or-even rule past it. Short, tied, NaN-led or zero- or
 * NaN-constant inputs fail.
 */
#include <brimsel_core/scale/sn.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/plain_scales.hpp>
#include <tolvane_testing/support.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using brimsel_core::RobustError;
using brimsel_core::scale::Sn;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;
using tolvane_testing::plain_sn;

TEST(SnTest, TwoValues) {
    const double c = 1.1926;
    // With two values, each inner median is the single distance 3.75; n = 2 reads the factor
    // 0.743.
    EXPECT_EQ(*Sn(c, true).scale(std::vector<double>{1.5, -2.25}), 3.75 * (0.743 * c));
    EXPECT_EQ(*Sn(c, false).scale(std::vector<double>{1.5, -2.25}), 3.75 * c);
}

TEST(SnTest, HighInnerAndLowOuterMedians) {
    // Inner high medians 3, 2, 3, 4, 7; their low median 3.
    EXPECT_EQ(*Sn(1.1926, true).scale(std::vector<double>{1, 2, 4, 7, 11}), 3.0 * (1.351 * 1.1926));
    // Inner high medians 5, 4, 4, 5 (the low medians would all be 1); the
    // outer low median is 4 where the high one would be 5.
    EXPECT_EQ(*Sn(1.1926, true).scale(std::vector<double>{0, 1, 5, 6}), 4.0 * (0.954 * 1.1926));
    // Reversed input, without correction, gives the same 4.
    EXPECT_EQ(*Sn(1.0, false).scale(std::vector<double>{6, 5, 1, 0}), 4.0);
    // NaN distances sort last: inner high medians 1, 1, NaN.
    EXPECT_EQ(*Sn(1.1926, true).scale(std::vector<double>{1, 2, kNaN}), 1.0 * (1.851 * 1.1926));
}

TEST(SnTest, SmallSampleFactors) {
    const double c = 1.1926;
    const double table[] = {0.743, 1.851, 0.954, 1.351, 0.993, 1.198, 1.005, 1.131};
    for (std::size_t n = 2; n <= 13; ++n) {
        std::vector<double> x;
        // The values 2^i - 0.5 i are distinct: 1, 1.5, 3, 6.5 and so on.
        for (std::size_t i = 0; i < n; ++i) x.push_back(std::ldexp(1.0, static_cast<int>(i)) - 0.5 * i);
        const double nd = static_cast<double>(n);
        double f;
        if (n <= 9) {
            f = table[n - 2];
        } else {
            // n = 13 gives 13 / 12.1.
            f = n % 2 == 1 ? nd / (nd - 0.9) : 1.0;
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(*Sn(c, true).scale(x), plain_sn(x) * (f * c));
        EXPECT_EQ(*Sn(c, false).scale(x), plain_sn(x) * c);
    }
    // n = 10 takes the factor 1, n = 11 the factor 11/10.1.
    std::vector<double> x10 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Consecutive integers recheck the even rule on a second sample.
    EXPECT_EQ(*Sn(c, true).scale(x10), plain_sn(x10) * (1.0 * c));
    x10.push_back(11);
    EXPECT_EQ(*Sn(c, true).scale(x10), plain_sn(x10) * ((11.0 / 10.1) * c));
}

TEST(SnTest, Failures) {
    struct Case {
        std::vector<double> data;
        double consistency;
        RobustError error;
    };
    // For the seven-value case, each 3 has distances 0, 0, 0, 0, 2, 6, 7 and inner median 0; four
    // zeros among seven make the outer low median 0. For {1, NaN}, every inner median is NaN.
    const std::vector<Case> cases = {
        {{}, 1.1926, RobustError::insufficient_data(2, 0)},
        {{1.0}, 1.1926, RobustError::insufficient_data(2, 1)},
        {{3, 3, 3, 3, 1, 9, 10}, 1.1926, RobustError::degenerate_scale()},
        {{4, 4}, 1.1926, RobustError::degenerate_scale()},
        {{1, 2, 3}, 0.0, RobustError::degenerate_scale()},
        {{1, 2, 3}, kNaN, RobustError::degenerate_scale()},
        {{1, kNaN}, 1.1926, RobustError::degenerate_scale()},
    };
    for (const auto& c : cases) {
        // Every case runs with correction on.
        auto result = Sn(c.consistency, true).scale(c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

}  // namespace
