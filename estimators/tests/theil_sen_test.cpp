#include <brimsel/regression/theil_sen.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::regression::theil_sen::theil_sen;
using brimsel_core::RobustError;

using tolvane_testing::kInf;

struct LineCase {
    const char* name;
    std::vector<double> x;
    std::vector<double> y;
    double slope;
    double intercept;
};

TEST(TheilSen, Examples) {
    const std::vector<LineCase> cases = {
        {"two points", {1, 2}, {1, 3}, 2.0, -1.0},
        {"equal abscissae skipped", {0, 0, 1}, {0, 2, 1}, 0.0, 1.0},
        {"outlier resisted", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 3, 5, 100, 9, 11, 13, 15, 17, 19},
         2.0, 1.0},
        // dx = inf gives slope 0, dx = -inf gives -0, so the slope is +0. The
        // residual at x = inf is 1 - inf * 0: x86-64 makes inf * 0 the default
        // NaN, whose sign bit is set, so it sorts first and the median of
        // [-NaN, 0, 1] is 0.
        {"infinite abscissa", {0, kInf, 1}, {0, 1, 1}, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        const auto got = theil_sen(c.x, c.y);
        ASSERT_TRUE(got.ok()) << c.name;
        EXPECT_EQ(got->slope, c.slope) << c.name;
        EXPECT_EQ(got->intercept, c.intercept) << c.name;
    }
}

TEST(TheilSen, NaNDifferenceKeepsANaNSlope) {
    // inf - inf is NaN, not zero: that pair is kept. Its NaN slope (the
    // x86-64 default NaN, sign bit set) sorts first, and the middle of the
    // three slopes is one of the two -0 slopes against x = 0.
    const std::vector<double> x = {kInf, kInf, 0};
    const std::vector<double> y = {1, 2, 3};
    const auto got = theil_sen(x, y);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->slope, 0.0);
    EXPECT_TRUE(std::signbit(got->slope));
    EXPECT_TRUE(std::isnan(got->intercept));
}

TEST(TheilSen, Errors) {
    struct Case {
        const char* name;
        std::vector<double> x;
        std::vector<double> y;
        RobustError expected;
    };
    const std::vector<Case> cases = {
        {"lengths first", {1}, {1, 2}, RobustError::dimension_mismatch(1, 2)},
        {"empty", {}, {}, RobustError::insufficient_data(2, 0)},
        {"single point", {1}, {1}, RobustError::insufficient_data(2, 1)},
        {"all abscissae equal", {2, 2, 2}, {1, 5, 9}, RobustError::singular()},
        {"zeros of both signs are equal", {0.0, -0.0}, {1, 2}, RobustError::singular()},
    };
    for (const auto& c : cases) {
        const auto got = theil_sen(c.x, c.y);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.expected) << c.name;
    }
}

}  // namespace
