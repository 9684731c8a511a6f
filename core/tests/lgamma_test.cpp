#include <brimsel_core/math/lgamma.hpp>

#include <cmath>
#include <random>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel_core::math::lgamma;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

TEST(LgammaTest, SpecialValues) {
    EXPECT_SAME(0.0, lgamma(1.0));
    EXPECT_SAME(0.0, lgamma(2.0));
    EXPECT_SAME(kInf, lgamma(0.0));
    EXPECT_SAME(kInf, lgamma(-0.0));
    EXPECT_SAME(kInf, lgamma(-3.0));
    EXPECT_SAME(kInf, lgamma(kInf));
    EXPECT_SAME(kInf, lgamma(-kInf));
    EXPECT_TRUE(std::isnan(lgamma(kNaN)));
    EXPECT_NEAR(lgamma(0.5), 0.5 * std::log(M_PI), 2e-16);
    EXPECT_NEAR(lgamma(-0.5), std::log(2.0 * std::sqrt(M_PI)), 4e-16);
    // Γ(n) = (n − 1)!
    EXPECT_NEAR(lgamma(11.0), std::log(3628800.0), 4e-15);
}

// Every branch (below 2^-70, near 1 and 2, up to 8, Stirling's series,
// beyond 2^58, negative arguments) against the C library's lgamma.
TEST(LgammaTest, AgreesWithTheCLibraryToAFewUnitsInTheLastPlace) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> exponent(-80.0, 70.0);
    for (int i = 0; i < 200000; ++i) {
        double x = std::exp2(exponent(rng));
        if (i % 4 == 0) x = -x;
        if (x < 0 && x == std::floor(x)) continue;
        const double expected = std::lgamma(x);
        const double actual = lgamma(x);
        // Near the zeros at 1 and 2 and their negative cousins compare absolutely.
        EXPECT_NEAR(actual, expected, 8e-16 * std::max(1.0, std::abs(expected))) << x;
    }
}

}  // namespace
