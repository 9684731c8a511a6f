#include <brimsel/multivariate/consistency_factor.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::multivariate::correction::consistency_factor;

TEST(ConsistencyFactorTest, OneForTheWholeSample) {
    for (const double q : {1.0, 1.5, tolvane_testing::kInf}) EXPECT_SAME(1.0, consistency_factor(q, 3));
    // The 0-quantile of χ²_p comes out just above 0, where χ²_{p+2} still
    // has mass: the factor is q / g = 0, not the fallback 1.
    EXPECT_SAME(0.0, consistency_factor(0.0, 2));
    EXPECT_SAME(0.0, consistency_factor(0.0, 200));
}

TEST(ConsistencyFactorTest, MatchesTheNormalModelRatio) {
    // q / P(χ²_7 ≤ χ²_5(q)) with q = 0.875: 0.875 / 0.71926973379560899.
    EXPECT_NEAR(consistency_factor(0.875, 5), 0.875 / 0.71926973379560899, 1e-13);
    // Smaller fractions need larger factors.
    EXPECT_GT(consistency_factor(0.5, 2), consistency_factor(0.75, 2));
    EXPECT_GT(consistency_factor(0.75, 2), 1.0);
}

}  // namespace
