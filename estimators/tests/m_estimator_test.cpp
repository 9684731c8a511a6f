#include <brimsel/regression/m_estimator.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/rho/least_squares.hpp>
#include <brimsel_core/rho/tukey.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/scale.hpp>

namespace {

using brimsel::regression::m_estimator::MEstimator;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace rho = brimsel_core::rho;
using brimsel_core::scale::kMadConsistency;
using brimsel_core::scale::Mad;

// y = 2 + 0.5 t + small noise, with two gross outliers.
struct Line {
    Matrix x;
    Vector y;
};

Line contaminated_line() {
    const int n = 20;
    Line d{Matrix(n, 2), Vector(n)};
    for (int i = 0; i < n; ++i) {
        const double t = i;
        d.x(i, 0) = 1.0;
        d.x(i, 1) = t;
        d.y(i) = 2.0 + 0.5 * t + 0.3 * std::sin(1.7 * t);
    }
    d.y(3) += 25.0;
    d.y(15) -= 30.0;
    return d;
}

template <class L>
MEstimator<L, Mad> m_estimator(L loss, double tol, std::uint64_t max_iter) {
    return MEstimator<L, Mad>{Mad(kMadConsistency), loss, tol, max_iter};
}

TEST(MEstimatorTest, LeastSquaresLossGivesOrdinaryLeastSquaresInOneStep) {
    const Line d = contaminated_line();
    // One step suffices: unit weights reproduce the start, rel = 0.
    const auto fit = m_estimator(rho::LeastSquares{}, 0.0, 1).fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    const Vector ols = d.x.colPivHouseholderQr().solve(d.y);
    EXPECT_TRUE(fit->coefficients.isApprox(ols, 1e-12));
    EXPECT_TRUE(fit->residuals.isApprox(d.y - d.x * fit->coefficients, 1e-12));
    EXPECT_EQ(fit->weights, Vector::Ones(20));
    EXPECT_EQ(fit->breakdown_point, 0.0);
    std::vector<double> r(fit->residuals.data(), fit->residuals.data() + 20);
    EXPECT_EQ(fit->scale, *Mad(kMadConsistency).scale(r));
}

TEST(MEstimatorTest, HuberFitSolvesItsEstimatingEquationAndResistsOutliers) {
    const Line d = contaminated_line();
    const rho::Huber huber(1.345);
    const auto fit = m_estimator(huber, 1e-10, 200).fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    // Σ ψ(rᵢ/s) xᵢ = 0 at the M-estimate.
    Vector score = Vector::Zero(2);
    for (int i = 0; i < 20; ++i) score += huber.psi(fit->residuals(i) / fit->scale) * d.x.row(i).transpose();
    EXPECT_LT(score.norm(), 1e-6);
    // Much nearer the clean line than least squares, which the outliers drag.
    const Vector ols = d.x.colPivHouseholderQr().solve(d.y);
    EXPECT_LT(std::fabs(fit->coefficients(1) - 0.5), 0.5 * std::fabs(ols(1) - 0.5));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(fit->weights(i), huber.weight(fit->residuals(i) / fit->scale));
    EXPECT_LT(fit->weights(3), 0.2);
    EXPECT_LT(fit->weights(15), 0.2);
    // The scale comes from the least-squares start and is never re-estimated.
    const Vector r0 = d.y - d.x * ols;
    std::vector<double> start(r0.data(), r0.data() + 20);
    EXPECT_NEAR(fit->scale, *Mad(kMadConsistency).scale(start), 1e-12);
}

TEST(MEstimatorTest, ZeroCoefficientsStillConverge) {
    // y is orthogonal to the single column, so the start and every step are
    // β = 0 exactly; the relative change is 0 / (0 + 1e-12), not 0 / 0.
    const Matrix x = (Matrix(3, 1) << 1.0, 0.0, 0.0).finished();
    const Vector y = (Vector(3) << 0.0, 3.0, 5.0).finished();
    const auto fit = m_estimator(rho::LeastSquares{}, 0.0, 1).fit(x, y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    EXPECT_EQ(fit->coefficients(0), 0.0);
    EXPECT_EQ(fit->residuals, y);
}

TEST(MEstimatorTest, IterationLimits) {
    const Line d = contaminated_line();
    const rho::TukeyBiweight tukey(4.685);
    EXPECT_EQ(m_estimator(tukey, 1e-8, 0).fit(d.x, d.y).error(), RobustError::no_convergence(0));
    EXPECT_EQ(m_estimator(tukey, 1e-8, 1).fit(d.x, d.y).error(), RobustError::no_convergence(1));
    // A tolerance that can never be met runs out the limit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(m_estimator(tukey, nan, 7).fit(d.x, d.y).error(), RobustError::no_convergence(7));
    EXPECT_EQ(m_estimator(tukey, -1.0, 7).fit(d.x, d.y).error(), RobustError::no_convergence(7));
    EXPECT_TRUE(m_estimator(tukey, 1e-8, 100).fit(d.x, d.y).ok());
}

TEST(MEstimatorTest, ErrorsOfStartAndScaleComeFirst) {
    const Line d = contaminated_line();
    const auto est = m_estimator(rho::Huber(1.345), 1e-8, 0);
    EXPECT_EQ(est.fit(d.x, d.y.head(19)).error(), RobustError::dimension_mismatch(20, 19));
    EXPECT_EQ(est.fit(Matrix(20, 0), d.y).error(), RobustError::singular());
    EXPECT_EQ(est.fit(d.x.topRows(1), d.y.head(1)).error(), RobustError::insufficient_data(2, 1));
    Matrix twin(20, 2);
    twin << d.x.col(1), d.x.col(1);
    EXPECT_EQ(est.fit(twin, d.y).error(), RobustError::singular());

    // A zero response is fitted exactly: zero MAD of the start's residuals,
    // reported before the iteration limit.
    EXPECT_EQ(est.fit(d.x, Vector::Zero(20)).error(), RobustError::degenerate_scale());

    Line with_nan = contaminated_line();
    with_nan.y(4) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(est.fit(with_nan.x, with_nan.y).error(), RobustError::degenerate_scale());
}

}  // namespace
