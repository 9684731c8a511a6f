#include <brimsel/regression/theil_sen.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/plain_scales.hpp>
#include <tolvane_testing/random_samples.hpp>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::regression::theil_sen::theil_sen;
using brimsel_core::RobustError;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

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
        {"outlier resisted", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 3, 5, 100, 9, 11, 13, 15, 17, 19}, 2.0, 1.0},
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

// The plain method: every slope formed and sorted. Singular as an empty result.
std::vector<double> plain(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> slopes;
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (std::size_t j = i + 1; j < x.size(); ++j) {
            const double dx = x[j] - x[i];
            if (dx == 0.0) continue;
            slopes.push_back((y[j] - y[i]) / dx);
        }
    }
    if (slopes.empty()) return {};
    const double slope = tolvane_testing::plain_median(slopes);
    std::vector<double> residuals(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) residuals[i] = y[i] - x[i] * slope;
    return {slope, tolvane_testing::plain_median(residuals)};
}

void expect_plain(const std::vector<double>& x, const std::vector<double>& y) {
    const std::vector<double> expected = plain(x, y);
    const auto got = theil_sen(x, y);
    if (expected.empty()) {
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error(), RobustError::singular());
        return;
    }
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_SAME(expected[0], got->slope);
    EXPECT_SAME(expected[1], got->intercept);
}

TEST(TheilSen, MatchesThePlainMethodBitForBit) {
    tolvane_testing::RandomSamples samples(2108);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::size_t n = samples.size(2, 300);
        std::vector<double> x = samples.sample(n, trial % 3 == 0);
        const std::vector<double> y = samples.sample(n, trial % 3 == 1);
        if (trial % 4 == 0) {  // few distinct abscissae: many pairs skipped
            for (double& v : x) v = std::isfinite(v) ? std::round(std::fmod(std::fabs(v), 3.0)) : v;
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n = " << n);
        expect_plain(x, y);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// Beyond a million slopes, so that the median is bracketed over passes.
TEST(TheilSen, LargeSamplesMatchThePlainMethod) {
    tolvane_testing::RandomSamples samples(5);
    for (const int variant : {0, 1, 2}) {
        std::vector<double> x = samples.sample(1600, false);
        std::vector<double> y = samples.sample(1600, false);
        if (variant == 1) {  // integer grid: many equal slopes and skipped pairs
            for (double& v : x) v = std::round(std::fmod(std::fabs(v), 40.0));
            for (double& v : y) v = std::round(std::fmod(std::fabs(v), 7.0));
        }
        if (variant == 2) {
            x[3] = kNaN;
            y[7] = -kInf;
        }
        SCOPED_TRACE(variant);
        expect_plain(x, y);
    }
}

}  // namespace
