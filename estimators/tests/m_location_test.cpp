/*
 * Tests m_location, which estimates a one-dimensional location by iterating from the sample median
 * with the scale held fixed at the value the given scale estimator returns. Each fit reports the
 * estimate, that scale and the iteration count. The error tests fix the order of checks: an empty
 * sample comes first, then any error from the scale estimator, and only then the iteration limit
 * and tolerance.
 */
#include <brimsel/location/m_location.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/rho/least_squares.hpp>
#include <brimsel_core/rho/tukey.hpp>
#include <brimsel_core/scale/huber_proposal2.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>

namespace {

using brimsel::location::m_location;
using brimsel::location::MLocationOptions;
using brimsel_core::RobustError;
using brimsel_core::rho::Huber;
using brimsel_core::rho::LeastSquares;
using brimsel_core::rho::TukeyBiweight;
using brimsel_core::scale::HuberProposal2;
using brimsel_core::scale::Mad;
using brimsel_core::scale::Qn;

// Both test samples below have raw MAD 1. For {1,2,3,4,100} the median is 3 and the deviations are
// 2,1,0,1,97, whose median is 1; for {1,2,3} it is also 1. So the reported scale must equal this
// factor exactly.
constexpr double kMadConsistency = 1.482602218505602;
using tolvane_testing::kNaN;
const Mad kMad(kMadConsistency);

// With unit weights one step from the median 3 lands on the mean 110/5 = 22. A second step is
// needed to see that the estimate stopped moving.
TEST(MLocation, LeastSquaresGivesTheMeanAfterTwoIterations) {
    const std::vector<double> x = {1, 2, 3, 4, 100};
    const auto fit = m_location(x, LeastSquares{}, kMad, {1e-6, 50});
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    EXPECT_EQ(fit->estimate, 22.0);
    EXPECT_EQ(fit->scale, kMadConsistency);
    EXPECT_EQ(fit->iters, 2u);

    // The median already is the mean: the first step confirms it.
    const std::vector<double> symmetric = {1, 2, 3};
    // A zero move on the first step is already within tol, so one iteration is counted.
    const auto once = m_location(symmetric, LeastSquares{}, kMad, {1e-6, 50});
    ASSERT_TRUE(once.ok());
    EXPECT_EQ(once->estimate, 2.0);
    EXPECT_EQ(once->iters, 1u);
}

// At the median 3 the standardised residuals are about -1.35, -0.67, 0, 0.67 and 65.4. Huber clips
// them to -1.345 and +1.345, and the scores cancel, so the first update stays at 3 up to rounding.
TEST(MLocation, HuberDownweightsTheOutlier) {
    const std::vector<double> x = {1, 2, 3, 4, 100};
    const auto fit = m_location(x, Huber(1.345), kMad, {1e-6, 50});
    ASSERT_TRUE(fit.ok());
    EXPECT_NEAR(fit->estimate, 3.0, 1e-15);
    EXPECT_EQ(fit->scale, kMadConsistency);
    EXPECT_EQ(fit->iters, 1u);
}

// A tight tol and more than two iterations make this a real iterative solve, not the first step.
// The score sum at the returned estimate must then vanish.
TEST(MLocation, ConvergedEstimateSolvesTheScoreEquation) {
    const std::vector<double> x = {0.3, -1.2, 2.5, 0.9, 7.0, 1.1, -0.4, 12.0, 0.0, 1.7};
    const Huber loss(1.0);
    const auto fit = m_location(x, loss, kMad, {1e-13, 500});
    ASSERT_TRUE(fit.ok());
    EXPECT_GT(fit->iters, 2u);
    double score = 0.0;
    for (double v : x) score += loss.psi((v - fit->estimate) / fit->scale);
    EXPECT_NEAR(score, 0.0, 1e-10);
}

struct ErrorCase {
    const char* name;
    std::vector<double> sample;
    MLocationOptions options;
    RobustError expected;
};

// In {5,5,5,1} three of four values equal the median, so the MAD is 0. That error wins over
// max_iter 0. A negative or NaN tol is never met, so every allowed iteration runs.
TEST(MLocation, Errors) {
    const std::vector<ErrorCase> cases = {
        {"empty", {}, {1e-6, 50}, RobustError::insufficient_data(1, 0)},
        {"single value: MAD is zero", {4.0}, {1e-6, 50}, RobustError::degenerate_scale()},
        {"max_iter 0", {1, 2, 3, 4, 100}, {1e-6, 0}, RobustError::no_convergence(0)},
        {"max_iter 0 after a degenerate scale", {5, 5, 5, 1}, {1e-6, 0}, RobustError::degenerate_scale()},
        {"negative tol never converges", {1, 2, 3, 4, 100}, {-1e-6, 7}, RobustError::no_convergence(7)},
        {"NaN tol never converges", {1, 2, 3}, {kNaN, 3}, RobustError::no_convergence(3)},
    };
    for (const auto& c : cases) {
        const auto fit = m_location(c.sample, Huber(1.345), kMad, c.options);
        ASSERT_FALSE(fit.ok()) << c.name;
        EXPECT_EQ(fit.error(), c.expected) << c.name << ": " << fit.error().message();
    }
}

TEST(MLocation, EmptySampleCheckedBeforeTheScale) {
    // Qn alone would report needed 2.
    const auto fit = m_location({}, Huber(1.345), Qn(2.2219, true), {1e-6, 50});
    EXPECT_EQ(fit.error(), RobustError::insufficient_data(1, 0));
}

// The scale estimator's own tuning error is returned as is, not wrapped.
TEST(MLocation, ScaleErrorsPassThroughUnchanged) {
    const std::vector<double> x = {1, 2, 3};
    const auto fit = m_location(x, Huber(1.345), HuberProposal2(-1.0), {1e-6, 50});
    EXPECT_EQ(fit.error(), RobustError::invalid_tuning(-1.0));
}

TEST(MLocation, AllWeightsZeroIsSingular) {
    // Median 5.5 lies off every point and each standardised residual is
    // beyond the biweight's c, so every weight is zero.
    const std::vector<double> x = {0, 1, 10, 11};
    // MAD here is 5.0 (deviations 5.5, 4.5, 4.5, 5.5), so the scale is about 7.41. The residuals
    // then standardise to about 0.61 and 0.74, both beyond c = 0.5.
    const auto fit = m_location(x, TukeyBiweight(0.5), kMad, {1e-6, 50});
    EXPECT_EQ(fit.error(), RobustError::singular());
}

// The unsorted input would show any in-place reordering done while computing the median or MAD.
TEST(MLocation, DoesNotModifyTheSample) {
    const std::vector<double> x = {9, 1, 5, 3};
    const std::vector<double> copy = x;
    ASSERT_TRUE(m_location(x, Huber(1.345), kMad, {1e-6, 50}).ok());
    EXPECT_EQ(x, copy);
}

}  // namespace
