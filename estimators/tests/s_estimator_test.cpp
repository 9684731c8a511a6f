/*
 * Tests the S-estimator for linear regression. It checks the order of argument checks, the
 * breakdown point derived from δ, and that the returned record agrees with itself. It also checks
 * bit-exact agreement with the generic resampling engine, driven by a hand-written M-scale
 * objective and reweighting step. Further tests cover determinism for a given seed and the robust
 * fits on the stack-loss and CYG OB1 data. The helpers build estimators with the fixed seed and
 * recompute M-scales directly, so a test can rebuild what the fit stores.
 */
#include <brimsel/regression/s_estimator.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include "regression_reference_data.hpp"
#include <brimsel_core/rho/rho.hpp>
#include <brimsel/regression/subsample.hpp>
#include <brimsel_core/scale/s_scale.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace {

using brimsel::regression::s_estimator::SEstimator;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace rho = brimsel_core::rho;
namespace subsample = brimsel::regression::subsample;
using Tukey = rho::TukeyBiweight;

// Passed as the seed argument in most tests, so the fits here are reproducible.
constexpr std::uint64_t kSeed = 4200029933u;  // the library's default S seed
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Builds an estimator from the loss, δ, subsample count and M-scale iteration cap; the tolerance
// is fixed at 1e-8 and lands in the tol field.
template <class L>
SEstimator<L> s_estimator(L loss, double delta, std::uint64_t n_subsamples = 500, std::uint64_t max_iter = 100) {
    return SEstimator<L>{loss, delta, n_subsamples, kSeed, 1e-8, max_iter};
}

// Tukey loss with δ at half its supremum; BreakdownPointFollowsDelta shows that this choice gives
// a breakdown point of 0.5.
SEstimator<Tukey> default_s() {
    const Tukey tukey(1.547);
    return s_estimator(tukey, *tukey.rho_sup() * 0.5);
}

// Recomputes the M-scale of r with the estimator's loss and δ, but with a tighter tolerance and
// more iterations than the fit uses; the dereference assumes the scale succeeds.
double m_scale(const SEstimator<Tukey>& est, const Vector& r) {
    const brimsel_core::scale::SScale<Tukey> s(est.loss, est.delta, 1e-12, 1000);
    return *s.scale(std::span<const double>(r.data(), r.size()));
}

// Each call pairs an unbounded loss with other defects, such as a NaN or negative δ, no columns,
// or a 3-element y. Getting unbounded_rho from all of them shows the loss check runs first; Huber
// and Cauchy are rejected even with valid data.
TEST(SEstimatorTest, UnboundedLossIsRefusedBeforeAnythingElse) {
    const auto d = reference_data::stars_cyg();
    // Bad δ and bad shapes too: the loss is looked at first.
    const Matrix no_columns(47, 0);
    const Vector short_y = d.y.head(3);
    EXPECT_EQ(s_estimator(rho::LeastSquares{}, kNaN).fit_from_seed(no_columns, short_y, 1).error(),
              RobustError::unbounded_rho());
    EXPECT_EQ(s_estimator(rho::L1{}, -1.0).fit_from_seed(d.x, short_y, 1).error(), RobustError::unbounded_rho());
    EXPECT_EQ(s_estimator(rho::Huber(1.345), 0.5).fit_from_seed(d.x, d.y, 1).error(), RobustError::unbounded_rho());
    EXPECT_EQ(s_estimator(rho::Cauchy(2.3849), 0.5).fit_from_seed(d.x, d.y, 1).error(), RobustError::unbounded_rho());
}

// Every δ in the list yields invalid_tuning carrying that same δ; sup itself, 0 and −0 show that
// both ends are excluded.
TEST(SEstimatorTest, DeltaMustLieStrictlyBetweenZeroAndSupRho) {
    const auto d = reference_data::stars_cyg();
    const double sup = *Tukey(1.547).rho_sup();
    // δ is checked before the shapes.
    const Vector short_y = d.y.head(3);
    for (double delta : {sup, 2.0 * sup, 0.0, -0.0, -0.1, kInf, -kInf, kNaN}) {
        const auto got = s_estimator(Tukey(1.547), delta).fit_from_seed(d.x, short_y, 1);
        EXPECT_EQ(got.error(), RobustError::invalid_tuning(delta)) << delta;
    }
    // A NaN sup fails the comparison too.
    EXPECT_EQ(s_estimator(Tukey(kNaN), 0.1).fit_from_seed(d.x, d.y, 1).error(), RobustError::invalid_tuning(0.1));
    // A positive subnormal passes the check; its M-scales overflow, so no
    // start survives.
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_EQ(s_estimator(Tukey(1.547), tiny).fit_from_seed(d.x, d.y, 1).error(), RobustError::subsample_failed());
}

// The response length must equal the row count (47 against 46), zero columns is reported as
// singular, and a single row with two columns is too few data.
TEST(SEstimatorTest, ShapeAndSearchErrors) {
    const auto d = reference_data::stars_cyg();
    const auto est = default_s();
    EXPECT_EQ(est.fit_from_seed(d.x, d.y.head(46), kSeed).error(), RobustError::dimension_mismatch(47, 46));
    EXPECT_EQ(est.fit_from_seed(Matrix(47, 0), d.y, kSeed).error(), RobustError::singular());
    EXPECT_EQ(est.fit_from_seed(d.x.topRows(1), d.y.head(1), kSeed).error(), RobustError::insufficient_data(2, 1));

    const double delta = est.delta;
    // Zero subsamples leave no start at all, so the search fails instead of returning a fit.
    EXPECT_EQ(s_estimator(Tukey(1.547), delta, 0).fit_from_seed(d.x, d.y, kSeed).error(),
              RobustError::subsample_failed());
    // Every M-scale fails without iterations, so no start survives.
    EXPECT_EQ(s_estimator(Tukey(1.547), delta, 500, 0).fit_from_seed(d.x, d.y, kSeed).error(),
              RobustError::subsample_failed());
    // With the slope column zeroed, every two-row subsample of (1, 0) rows is singular, so no
    // start can be formed.
    Matrix zero_column = d.x;
    zero_column.col(1).setZero();
    EXPECT_EQ(est.fit_from_seed(zero_column, d.y, kSeed).error(), RobustError::subsample_failed());
}

TEST(SEstimatorTest, BreakdownPointFollowsDelta) {
    const auto d = reference_data::stars_cyg();
    struct Case {
        double fraction;
        double breakdown;
    };
    for (const Case c : {Case{0.5, 0.5}, Case{0.25, 0.25}, Case{0.75, 0.25}}) {
        for (const double tuning : {1.547, 2.0}) {
            const double sup = *Tukey(tuning).rho_sup();
            const auto fit = s_estimator(Tukey(tuning), sup * c.fraction, 50).fit_from_seed(d.x, d.y, kSeed);
            ASSERT_TRUE(fit.ok()) << fit.error().message();
            // For f = 0.75 the value need not come out as exactly 0.25 in floating point, so only
            // this case gets a tolerance.
            if (c.fraction == 0.75) EXPECT_NEAR(fit->breakdown_point, c.breakdown, 1e-15);
            else EXPECT_EQ(fit->breakdown_point, c.breakdown);
        }
    }
    const double welsch_sup = *rho::Welsch(2.9846).rho_sup();
    const auto welsch = s_estimator(rho::Welsch(2.9846), welsch_sup * 0.5, 50).fit_from_seed(d.x, d.y, kSeed);
    ASSERT_TRUE(welsch.ok());
    EXPECT_EQ(welsch->breakdown_point, 0.5);
}

// The stored scale must match, bit for bit, an SScale built from the estimator's own loss, δ, tol
// and max_iter. The residuals must be exactly y − Xβ, and each weight must be loss.weight(rᵢ /
// scale).
TEST(SEstimatorTest, RecordHoldsTheMScaleOfItsResidualsAndTheLossWeights) {
    const auto d = reference_data::stackloss();
    const auto est = default_s();
    const auto fit = est.fit_from_seed(d.x, d.y, kSeed);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    EXPECT_EQ(fit->residuals, d.y - d.x * fit->coefficients);
    const brimsel_core::scale::SScale<Tukey> own(est.loss, est.delta, est.tol, est.max_iter);
    const Vector& r = fit->residuals;
    EXPECT_EQ(fit->scale, *own.scale(std::span<const double>(r.data(), r.size())));
    for (int i = 0; i < 21; ++i) EXPECT_EQ(fit->weights(i), est.loss.weight(r(i) / fit->scale));
    EXPECT_EQ(fit->loss->tuning(), 1.547);
}

// The fit must reproduce, bit for bit, the engine run with the objective and
// step written plainly from their definitions.
TEST(SEstimatorTest, AgreesWithTheEngineOverThePlainObjectiveAndStep) {
    const auto d = reference_data::stackloss();
    const Tukey loss(1.547);
    // Too few M-scale iterations fail every start; 35 leave some failing.
    for (std::uint64_t max_iter : {1u, 35u, 100u}) {
        // The same subsample count and max_iter go into the config below, so both runs follow one
        // path.
        auto est = s_estimator(loss, *loss.rho_sup() * 0.5, 60, max_iter);
        // The seed argument drives the draws, not the record's own seed.
        est.seed = 1;
        // One M-scale with the estimator's settings, shared by the objective and the step so that
        // both compute identical values.
        const brimsel_core::scale::SScale<Tukey> mscale(loss, est.delta, est.tol, max_iter);
        auto objective = [&](const Vector& b) -> brimsel_core::Result<double> {
            const Vector r = d.y - d.x * b;
            return mscale.scale(std::span<const double>(r.data(), r.size()));
        };
        // One reweighting step: take the M-scale of the current residuals, weight each residual by
        // loss.weight(r/s), then solve weighted least squares. A failed scale becomes the step's
        // error through BRIMSEL_TRY.
        auto step = [&](const Vector& b) -> brimsel_core::Result<Vector> {
            const Vector r = d.y - d.x * b;
            BRIMSEL_TRY(const double s, mscale.scale(std::span<const double>(r.data(), r.size())));
            Vector w(r.size());
            for (Eigen::Index i = 0; i < r.size(); ++i) w(i) = loss.weight(r(i) / s);
            return brimsel::wls::weighted_least_squares(d.x, d.y, w);
        };
        // The last two config values must match what the estimator uses internally; otherwise the
        // bit-exact comparisons below would not hold.
        const subsample::ResampleConfig config{est.tol, max_iter, 60, 5, 2};
        const auto reference = subsample::fast_resample(d.x, d.y, kSeed, config, objective, step);
        const auto fit = est.fit_from_seed(d.x, d.y, kSeed);
        // With one iteration every start fails, and both paths must report the same
        // subsample_failed error.
        if (max_iter == 1) {
            EXPECT_EQ(fit.error(), RobustError::subsample_failed());
            EXPECT_EQ(reference.error(), RobustError::subsample_failed());
            continue;
        }
        ASSERT_TRUE(fit.ok() && reference.ok()) << max_iter;
        EXPECT_EQ(fit->coefficients, reference->coefficients) << max_iter;
        // The estimator's scale is exactly the engine's best objective value, not a value
        // recomputed afterwards.
        EXPECT_EQ(fit->scale, reference->objective) << max_iter;
    }
}

// Two fits from seed 11 with 20 subsamples must match exactly. The scale is compared by bit
// pattern, so even +0 against −0 would count as a difference.
TEST(SEstimatorTest, EqualSeedsGiveEqualFits) {
    const auto d = reference_data::stackloss();
    const auto est = s_estimator(Tukey(1.547), *Tukey(1.547).rho_sup() * 0.5, 20);
    const auto a = est.fit_from_seed(d.x, d.y, 11);
    const auto b = est.fit_from_seed(d.x, d.y, 11);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->coefficients, b->coefficients);
    EXPECT_EQ(a->residuals, b->residuals);
    EXPECT_EQ(a->weights, b->weights);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a->scale), std::bit_cast<std::uint64_t>(b->scale));
}

TEST(SEstimatorTest, ExactFitsToAMajorityAreNeverReturned) {
    // 12 of 20 responses are exactly 0: any fit through two of them is β = 0
    // exactly, whose residuals have a zero MAD.
    Matrix x(20, 2);
    Vector y(20);
    for (int i = 0; i < 20; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = i;
        // For example, i = 0, 1, 2, 5, 6, 7 give 0, while i = 3 gives 6 and i = 4 gives 7.
        y(i) = i % 5 < 3 ? 0.0 : 3.0 + i;
    }
    const auto fit = default_s().fit_from_seed(x, y, kSeed);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    // β = 0 would leave 12 zero residuals, so at most 10 shows that exact fit was passed over and
    // a positive scale returned.
    const auto zeros = (fit->residuals.array() == 0.0).count();
    EXPECT_LE(zeros, 10);
    EXPECT_TRUE(brimsel_core::is_positive(fit->scale));
}

// Stars of CYG OB1 (Rousseeuw & Leroy 1987, ch. 2): least squares is pulled
// to a negative slope (−0.413) by the four giants; the robust lines there are
// steep (LMS 3.898, reweighted LS 3.046).
TEST(SEstimatorTest, StarsFollowTheMainSequenceNotTheGiants) {
    const auto d = reference_data::stars_cyg();
    const auto est = default_s();
    const auto fit = est.fit_from_seed(d.x, d.y, kSeed);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    // A slope between 3 and 4 puts the fit with the robust lines cited above, far from the
    // least-squares −0.413.
    EXPECT_GT(fit->coefficients(1), 3.0);
    EXPECT_LT(fit->coefficients(1), 4.0);
    for (int giant : reference_data::kStarGiants) {
        // Each giant lies more than 8 scales off the line, far beyond the Tukey cutoff, so its
        // weight must be exactly zero.
        EXPECT_GT(std::fabs(fit->residuals(giant)) / fit->scale, 8.0) << giant;
        EXPECT_EQ(fit->weights(giant), 0.0) << giant;
    }
    // The scale is the minimum of the M-scale: no published line and no
    // nearby coefficient vector has a smaller one.
    const double s = m_scale(est, fit->residuals);
    // The helper uses tighter settings than the fit, so agreement is only required to 1e-6
    // relative.
    EXPECT_NEAR(s, fit->scale, 1e-6 * fit->scale);
    const double lines[][2] = {{6.793, -0.413}, {-12.298, 3.898}, {-8.500, 3.046}};
    for (const auto& line : lines) {
        const Vector beta = Vector{{line[0], line[1]}};
        // The residuals of each published line must have a strictly larger M-scale than the fit's.
        EXPECT_GT(m_scale(est, d.y - d.x * beta), s);
    }
    for (int j = 0; j < 2; ++j)
        for (double step : {-1e-3, 1e-3}) {
            Vector beta = fit->coefficients;
            beta(j) += step;
            // Moving either coefficient by ±0.001 must not lower the scale beyond a 1e-9 relative
            // slack; this checks for a local minimum.
            EXPECT_GE(m_scale(est, d.y - d.x * beta), s * (1.0 - 1e-9));
        }
}

// Stack loss (Daniel & Wood 1971; Rousseeuw & Leroy 1987): rows 1, 3, 4 and
// 21 are the outliers.
TEST(SEstimatorTest, StacklossOutliersHaveTheLargestResiduals) {
    const auto d = reference_data::stackloss();
    const auto fit = default_s().fit_from_seed(d.x, d.y, kSeed);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    std::vector<int> order(21);
    for (int i = 0; i < 21; ++i) order[i] = i;
    // Sorts by descending absolute residual; a stable sort keeps ties in index order, so the top
    // four are well defined.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return std::fabs(fit->residuals(a)) > std::fabs(fit->residuals(b)); });
    std::vector<int> top(order.begin(), order.begin() + 4);
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, std::vector<int>({0, 2, 3, 20}));
    for (int i : reference_data::kStacklossOutliers) {
        // Each known outlier must sit more than 5 scales out and get zero weight.
        EXPECT_GT(std::fabs(fit->residuals(i)) / fit->scale, 5.0) << i;
        EXPECT_EQ(fit->weights(i), 0.0) << i;
    }
}

}  // namespace
