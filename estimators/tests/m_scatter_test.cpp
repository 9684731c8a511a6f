/*
 * Tests MScatter, an iteratively reweighted M-estimator of multivariate location and scatter built
 * from a loss. fit takes an n×p matrix and returns location, scatter, per-row weights and
 * distances, or an error. The tests pin the order of errors: zero columns, too few rows (p + 1 are
 * needed), a degenerate start (reported before max_iter is checked), non-convergence, and all
 * weights zero. They also check that unit weights reproduce the classical estimate, rescaled so
 * the median squared distance is χ²_p(0.5).
 */
#include <brimsel/multivariate/m_scatter.hpp>

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/rho/least_squares.hpp>
#include <brimsel_core/rho/tukey.hpp>
#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/util/median.hpp>

namespace {

using brimsel::multivariate::m_scatter::MScatter;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using brimsel_core::rho::Huber;
using brimsel_core::rho::LeastSquares;
using brimsel_core::rho::TukeyBiweight;
namespace linalg = brimsel::multivariate::linalg;

// Column j is a normal draw scaled by j + 1, plus half of column 0 when j > 0, so the columns are
// correlated and differ in spread. The seed makes each sample repeatable.
Matrix sample(Eigen::Index n, Eigen::Index p, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j) x(i, j) = normal(rng) * (j + 1) + (j ? 0.5 * x(i, 0) : 0.0);
    return x;
}

// Builds the estimator by brace-initialising loss, tol and max_iter, defaulting to 1e-8 and 100.
template <class L>
MScatter<L> m(L loss, double tol = 1e-8, std::uint64_t max_iter = 100) {
    return {loss, tol, max_iter};
}

TEST(MScatterTest, ErrorsInOrder) {
    // Zero columns are reported as singular before the three rows are counted.
    EXPECT_EQ(m(Huber(1.345)).fit(Matrix(3, 0)).error(), RobustError::singular());
    // With p = 3, four rows are needed.
    EXPECT_EQ(m(Huber(1.345)).fit(sample(3, 3, 1)).error(), RobustError::insufficient_data(4, 3));
    EXPECT_TRUE(m(Huber(1.345)).fit(sample(4, 3, 1)).ok());
    // The start is computed before max_iter is looked at.
    EXPECT_EQ(m(Huber(1.345), 1e-8, 0).fit(sample(20, 2, 2)).error(), RobustError::no_convergence(0));
    // Eleven of twenty rows share one value in column 1. The fit reports degenerate_scale even
    // with max_iter 0, so the start rejects this matrix before the limit applies.
    Matrix flat = sample(20, 2, 2);
    flat.col(1).head(11).setConstant(3.0);
    EXPECT_EQ(m(Huber(1.345), 1e-8, 0).fit(flat).error(), RobustError::degenerate_scale());
    // A tol of -1 is never met, so the count reported is the full 7.
    EXPECT_EQ(m(Huber(1.345), -1.0, 7).fit(sample(20, 2, 2)).error(), RobustError::no_convergence(7));
    // Every standardised distance is beyond the support: all weights 0.
    EXPECT_EQ(m(TukeyBiweight(0.01)).fit(sample(20, 2, 3)).error(), RobustError::degenerate_scale());
}

// Unit weights: the first iteration already gives the mean and the
// covariance with divisor n, rescaled; the second repeats it and converges.
TEST(MScatterTest, LeastSquaresConvergesInTheSecondIteration) {
    const Matrix x = sample(31, 3, 4);
    EXPECT_EQ(m(LeastSquares()).fit(x).ok(), true);
    // One iteration gives the answer but leaves nothing to compare it with, so it still fails.
    EXPECT_EQ(m(LeastSquares(), 1e-8, 1).fit(x).error(), RobustError::no_convergence(1));
    const auto fit = m(LeastSquares(), 1e-8, 2).fit(x);
    ASSERT_TRUE(fit.ok());
    EXPECT_SAME_ELEMENTS(Vector::Ones(31), fit->weights);
    const auto classical = linalg::mean_covariance(x);
    EXPECT_LT((fit->location - classical.mean).cwiseAbs().maxCoeff(), 1e-13);
    // Proportional to the covariance, with the median squared distance at χ²_p(0.5).
    const Matrix ratio = fit->scatter.cwiseQuotient(classical.covariance);
    // Every element of the scatter divided by the classical covariance must equal the same
    // constant.
    EXPECT_LT((ratio.array() - ratio(0, 0)).abs().maxCoeff(), 1e-12);
    Vector d2 = fit->distances.cwiseProduct(fit->distances);
    std::vector<double> squares(d2.data(), d2.data() + d2.size());
    EXPECT_NEAR(brimsel::util::median(squares), brimsel::multivariate::chi2::chi2_quantile(0.5, 3.0), 1e-12);
}

// Two columns need three rows. The row set to (40, -40) must end with a weight below 0.2 and a
// distance above 10, while some other row keeps the full weight 1.
TEST(MScatterTest, NPlusOneRowsAreEnoughAndHuberDownweightsOutliers) {
    EXPECT_TRUE(m(Huber(1.345)).fit(sample(3, 2, 5)).ok());
    EXPECT_EQ(m(Huber(1.345)).fit(sample(2, 2, 5)).error(), RobustError::insufficient_data(3, 2));
    Matrix x = sample(60, 2, 6);
    x.row(0) << 40.0, -40.0;
    const auto fit = m(Huber(1.345)).fit(x);
    ASSERT_TRUE(fit.ok());
    EXPECT_LT(fit->weights(0), 0.2);
    EXPECT_SAME(1.0, fit->weights.tail(59).maxCoeff());
    EXPECT_GT(fit->distances(0), 10.0);
}

}  // namespace
