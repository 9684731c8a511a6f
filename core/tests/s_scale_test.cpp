/*
 * Tests SScale, which solves the scale equation from a normalised-MAD start. It checks the
 * solution for Tukey and Hampel losses on a sample with an outlier, the exact value of one update
 * step, and how NaN values act through the loss's own rho. It also checks the failures: empty
 * data, a degenerate start or delta, and tolerances that cannot be met within max_iter.
 */
#include <brimsel_core/scale/s_scale.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <brimsel_core/rho/rho.hpp>

namespace {

using brimsel_core::RobustError;
using brimsel_core::rho::Hampel;
using brimsel_core::rho::LeastSquares;
using brimsel_core::rho::TukeyBiweight;
using brimsel_core::scale::SScale;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Thirteen values, with 14.0 far from the rest.
const std::vector<double> kSample = {2.1, -0.4, 3.3, 1.7, 0.2, 5.9, 1.1, -1.8, 2.6, 0.9, 14.0, 1.4, 4.4};

template <class L>
double mean_rho(const L& loss, const std::vector<double>& x, double s) {
    double sum = 0.0;
    for (double v : x) sum += loss.rho(v / s);
    // The mean divides by the full count, so every value, NaN included, takes part.
    return sum / x.size();
}

// The raw (uncentred) values solve mean rho(x_i / s) = delta.
TEST(SScaleTest, SolvesTheScaleEquation) {
    const TukeyBiweight tukey(1.547);
    // delta is half the loss's supremum; rho_sup is dereferenced, which needs a bounded loss.
    const double delta = *tukey.rho_sup() / 2.0;
    auto result = SScale<TukeyBiweight>(tukey, delta, 1e-12, 500).scale(kSample);
    ASSERT_TRUE(result.ok()) << result.error().message();
    // The test checks the equation's residual at the returned s, not a stored value.
    EXPECT_NEAR(mean_rho(tukey, kSample, *result), delta, 1e-9);

    const Hampel hampel(1.0, 2.0, 4.0);
    // The Hampel run uses a quarter of its supremum.
    const double hampel_delta = *hampel.rho_sup() / 4.0;
    auto hampel_result = SScale<Hampel>(hampel, hampel_delta, 1e-12, 500).scale(kSample);
    ASSERT_TRUE(hampel_result.ok()) << hampel_result.error().message();
    EXPECT_NEAR(mean_rho(hampel, kSample, *hampel_result), hampel_delta, 1e-9);
}

// One step from the normalised-MAD start; an infinite tolerance accepts it.
TEST(SScaleTest, FirstStepFromTheNormalisedMad) {
    const std::vector<double> x = {1, 2, 4, 7, 11};
    // median 4, deviations 3, 2, 0, 3, 7, median 3
    const double start = 1.482602218505602 * 3.0;
    const TukeyBiweight tukey(1.547);
    double sum = -0.0;
    for (double v : x) sum += tukey.rho(v / start);
    // One update multiplies s by sqrt(mean rho / delta), so s grows when mean rho exceeds delta.
    const double expected = std::sqrt((sum / 5.0) / 0.1) * start;
    // An infinite tolerance accepts the first step, and max_iter = 1 allows exactly that one step.
    auto result = SScale<TukeyBiweight>(tukey, 0.1, kInf, 1).scale(x);
    ASSERT_TRUE(result.ok()) << result.error().message();
    // Exact equality requires expected to repeat the estimator's operations in the same order.
    EXPECT_EQ(*result, expected);
}

TEST(SScaleTest, NaNValuesTakeTheLossValueAtNaN) {
    std::vector<double> x = kSample;
    x[3] = kNaN;
    x[7] = -kNaN;
    // Tukey's rho(NaN) is its supremum: a minority of NaN leaves a finite scale.
    auto tukey = SScale<TukeyBiweight>(TukeyBiweight(1.547), 0.2, 1e-10, 500).scale(x);
    ASSERT_TRUE(tukey.ok()) << tukey.error().message();
    EXPECT_TRUE(std::isfinite(*tukey));
    // Least squares' rho(NaN) is NaN.
    auto ls = SScale<LeastSquares>(LeastSquares{}, 0.5, 1e-10, 500).scale(x);
    ASSERT_FALSE(ls.ok());
    // A NaN mean rho is reported as degenerate_scale rather than no_convergence.
    EXPECT_TRUE(ls.error() == RobustError::degenerate_scale());
}

TEST(SScaleTest, Failures) {
    struct Case {
        std::vector<double> data;
        double delta;
        double tol;
        std::uint64_t max_iter;
        RobustError error;
    };
    // Empty data reports insufficient_data before delta, tol or max_iter are checked. For {3, 3,
    // 3, 1, 9} the median is 3 and the deviations 0, 0, 0, 2, 6 have median 0, a degenerate start.
    // A NaN, negative or zero tolerance is never met, so the given max_iter is reported.
    const std::vector<Case> cases = {
        {{}, 0.2, 1e-8, 100, RobustError::insufficient_data(1, 0)},
        {{}, kNaN, kNaN, 0, RobustError::insufficient_data(1, 0)},
        {kSample, 0.2, 1e-8, 0, RobustError::no_convergence(0)},
        // A degenerate start wins over max_iter = 0.
        {{3, 3, 3, 1, 9}, 0.2, 1e-8, 0, RobustError::degenerate_scale()},
        {{3}, 0.2, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, 0.0, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, -0.2, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, kNaN, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, 0.2, kNaN, 7, RobustError::no_convergence(7)},
        {kSample, 0.2, -1.0, 7, RobustError::no_convergence(7)},
        {kSample, 0.2, 0.0, 3, RobustError::no_convergence(3)},
    };
    for (const auto& c : cases) {
        // Every case uses the same Tukey loss.
        auto result = SScale<TukeyBiweight>(TukeyBiweight(1.547), c.delta, c.tol, c.max_iter).scale(c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

}  // namespace
