/*
 * Tests RegressionFit built by hand, where only the loss and the scale matter. coef_covariance
 * must equal the loss's asymptotic variance times scale² times the LU inverse of xᵀx, sized by the
 * design passed in. Efficiency, variance and the influence function must come from the loss copy
 * the record owns, including after a move.
 */
#include <brimsel/estimator/regression_fit.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/rho/least_squares.hpp>
#include <brimsel_core/rho/tukey.hpp>
#include <brimsel_core/theory/theory.hpp>

namespace {

using brimsel::estimator::own_loss;
using brimsel::estimator::RegressionFit;
using brimsel_core::Matrix;
using brimsel_core::Vector;
namespace rho = brimsel_core::rho;
namespace theory = brimsel_core::theory;

template <class L>
RegressionFit fit_with(const L& loss, double scale) {
    // Two zero coefficients, five zero residuals, unit weights and breakdown 0; the design passed
    // later need not match these sizes.
    return RegressionFit(Vector::Zero(2), Vector::Zero(5), Vector::Ones(5), own_loss(loss), scale, 0.0);
}

Matrix design() {
    Matrix x(5, 3);
    x << 1, 0.5, 2.0,  //
        1, -1.0, 0.3,  //
        1, 2.0, -1.0,  //
        1, 0.1, 0.7,   //
        1, -0.4, 1.5;
    return x;
}

TEST(RegressionFitTest, CoefCovarianceIsVarianceTimesScaleSquaredTimesLuInverse) {
    const RegressionFit fit = fit_with(rho::Huber(1.345), 1.7);
    const Matrix x = design();
    const Matrix got = fit.coef_covariance(x);
    ASSERT_EQ(got.rows(), 3);
    ASSERT_EQ(got.cols(), 3);
    const double v = theory::asymptotic_variance(rho::Huber(1.345), 128);
    const double c = v * (1.7 * 1.7);
    const Matrix gram = x.transpose() * x;
    const Matrix inverse = Eigen::PartialPivLU<Matrix>(gram).inverse();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(got(i, j), inverse(i, j) * c) << i << "," << j;
    // And it is the covariance it claims to be, not just the formula.
    const Matrix check = got * gram / c;
    EXPECT_TRUE(check.isApprox(Matrix::Identity(3, 3), 1e-12));
}

TEST(RegressionFitTest, CoefCovarianceOfLeastSquaresIsClassical) {
    const RegressionFit fit = fit_with(rho::LeastSquares{}, 2.0);
    const Matrix x = design();
    // Least squares has variance 1, so with scale 2 the covariance is 2²·(xᵀx)⁻¹.
    const Matrix expected = 4.0 * (x.transpose() * x).inverse();
    EXPECT_TRUE(fit.coef_covariance(x).isApprox(expected, 1e-12));
}

TEST(RegressionFitTest, CoefCovarianceTakesAnyDesignShape) {
    const RegressionFit fit = fit_with(rho::LeastSquares{}, 1.0);  // two coefficients
    EXPECT_EQ(fit.coef_covariance(design()).rows(), 3);
    EXPECT_EQ(fit.coef_covariance(design().leftCols(1)).rows(), 1);

    const Matrix empty_cols(5, 0);
    const Matrix none = fit.coef_covariance(empty_cols);
    EXPECT_EQ(none.rows(), 0);
    EXPECT_EQ(none.cols(), 0);

    // No rows: xᵀx = 0, so no entry is finite.
    const Matrix no_rows(0, 2);
    // A 0 × 2 design gives a 2 × 2 zero Gram matrix; the result keeps that shape but has
    // non-finite entries.
    const Matrix singular = fit.coef_covariance(no_rows);
    ASSERT_EQ(singular.rows(), 2);
    EXPECT_FALSE(std::isfinite(singular(0, 0)));

    // A repeated column is singular: non-finite, not an error.
    Matrix twin(3, 2);
    twin << 1, 1, 2, 2, 3, 3;
    EXPECT_FALSE(fit.coef_covariance(twin).allFinite());
}

TEST(RegressionFitTest, TheoryComesFromTheOwnedLoss) {
    RegressionFit fit = fit_with(rho::TukeyBiweight(4.685), 1.0);
    EXPECT_NEAR(fit.gaussian_efficiency(), 0.95, 1e-3);
    // Efficiency must be exactly the reciprocal of the variance, bit for bit.
    EXPECT_EQ(fit.gaussian_efficiency(), 1.0 / fit.asymptotic_variance());
    EXPECT_EQ(fit.asymptotic_variance(), theory::asymptotic_variance(rho::TukeyBiweight(4.685), 128));

    // The owned copy moves with the record; the influence function follows it.
    RegressionFit moved = std::move(fit);
    // This is taken from the moved record, so it must use the loss copy that moved with it.
    const auto influence = moved.influence_function();
    const double e = theory::expect_psi_prime(rho::TukeyBiweight(4.685), 128);
    EXPECT_EQ(influence(1.0), rho::TukeyBiweight(4.685).psi(1.0) / e);
    // The biweight's psi is zero beyond 4.685, so a residual of 10 has no influence.
    EXPECT_EQ(influence(10.0), 0.0);

    const RegressionFit ls = fit_with(rho::LeastSquares{}, 1.0);
    // For least squares the influence function is the identity, giving 3 at 3.
    EXPECT_NEAR(ls.influence_function()(3.0), 3.0, 1e-12);
    EXPECT_NEAR(ls.asymptotic_variance(), 1.0, 1e-12);
}

}  // namespace
