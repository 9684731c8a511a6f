#include <brimsel/multivariate/chi2.hpp>

#include <cmath>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::multivariate::chi2::chi2_cdf;
using brimsel::multivariate::chi2::chi2_quantile;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

TEST(Chi2CdfTest, ClosedForms) {
    EXPECT_NEAR(chi2_cdf(2.0, 2.0), 1.0 - std::exp(-1.0), 4e-16);
    EXPECT_NEAR(chi2_cdf(1.0, 1.0), std::erf(1.0 / std::sqrt(2.0)), 4e-16);
    // k = 2 is the exponential law with mean 2, on both branches.
    for (const double x : {0.1, 1.0, 3.9, 4.1, 10.0, 40.0})
        EXPECT_NEAR(chi2_cdf(x, 2.0), -std::expm1(-x / 2.0), 1e-15) << x;
    // k = 4: 1 − e^{−x/2}(1 + x/2).
    for (const double x : {0.5, 2.0, 7.0, 25.0})
        EXPECT_NEAR(chi2_cdf(x, 4.0), 1.0 - std::exp(-x / 2.0) * (1.0 + x / 2.0), 1e-15) << x;
}

TEST(Chi2CdfTest, OutOfRangeArguments) {
    for (const double x : {0.0, -0.0, -1.0, -kInf}) EXPECT_SAME(0.0, chi2_cdf(x, 3.0)) << x;
    EXPECT_TRUE(std::isnan(chi2_cdf(kNaN, 3.0)));
    // k = 0: the series meets an infinite first term below 2, the fraction gives 1 from 2 on.
    EXPECT_TRUE(std::isnan(chi2_cdf(1.0, 0.0)));
    EXPECT_SAME(1.0, chi2_cdf(2.0, 0.0));
    EXPECT_SAME(1.0, chi2_cdf(50.0, 0.0));
}

TEST(Chi2QuantileTest, ClosedFormsWithinRelative1e12) {
    struct Case {
        double q, k, exact;
    };
    const double z975 = 2.2414027276049464;  // Φ⁻¹(0.9875)
    const Case cases[] = {
        {0.5, 2.0, 2.0 * std::log(2.0)},  {0.975, 2.0, -2.0 * std::log(0.025)}, {0.975, 1.0, z975 * z975},
        {0.1, 2.0, -2.0 * std::log(0.9)}, {0.999, 2.0, -2.0 * std::log(0.001)},
    };
    for (const Case& c : cases) EXPECT_NEAR(chi2_quantile(c.q, c.k), c.exact, 1e-12 * c.exact) << c.q << " " << c.k;
    // Round trip through the distribution function for larger k.
    for (const double k : {3.0, 5.0, 10.0, 50.0})
        for (const double q : {0.05, 0.5, 0.9, 0.975})
            EXPECT_NEAR(chi2_cdf(chi2_quantile(q, k), k), q, 1e-12) << q << " " << k;
}

TEST(Chi2QuantileTest, ProbabilitiesOutsideTheOpenInterval) {
    EXPECT_LT(chi2_quantile(0.0, 2.0), 1e-12);
    EXPECT_LT(chi2_quantile(-0.5, 3.0), 1e-12);
    // q = 1: just below the first doubled bracket end where the cdf rounds to 1.
    const double one = chi2_quantile(1.0, 2.0);
    EXPECT_LT(one, 128.0);
    EXPECT_GT(one, 128.0 * (1.0 - 1e-12));
    // q > 1: the doubling stops at 2^40, the first end at or above 1e12.
    for (const double k : {1.0, 2.0}) {
        const double above = chi2_quantile(1.5, k);
        EXPECT_LT(above, 1099511627776.0);
        EXPECT_GT(above, 1099511627776.0 * (1.0 - 1e-12));
    }
    // k = 0: every difference is NaN, so only the lower end rises towards 1.
    for (const double q : {0.1, 0.5, 0.975}) {
        const double x = chi2_quantile(q, 0.0);
        EXPECT_LT(x, 1.0);
        EXPECT_GT(x, 1.0 - 1e-12);
    }
}

}  // namespace
