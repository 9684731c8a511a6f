#include <brimsel/regression/mm_estimator.hpp>

#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "regression_reference_data.hpp"
#include <brimsel_core/rho/rho.hpp>

namespace {

using brimsel::regression::mm_estimator::MMEstimator;
using brimsel::regression::s_estimator::SEstimator;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace rho = brimsel_core::rho;
using Tukey = rho::TukeyBiweight;

constexpr std::uint64_t kSeed = 4200029933u;

// The library's MM settings: S stage Tukey 1.547 at δ = sup/2 with tol 1e-8
// and 100 iterations; M step Tukey 4.685.
MMEstimator<Tukey, Tukey> mm(std::uint64_t max_iter = 100, std::uint64_t n_subsamples = 500, double tol = 1e-8) {
    const Tukey s_loss(1.547);
    return {SEstimator<Tukey>{s_loss, *s_loss.rho_sup() * 0.5, n_subsamples, kSeed, 1e-8, 100}, Tukey(4.685), tol,
            max_iter};
}

TEST(MMEstimatorTest, ErrorOrder) {
    const auto d = reference_data::stackloss();
    // Errors of the S stage come before the M step's iteration limit.
    EXPECT_EQ(mm(0, 0).fit(d.x, d.y).error(), RobustError::subsample_failed());
    EXPECT_EQ(mm(0).fit(d.x, d.y.head(20)).error(), RobustError::dimension_mismatch(21, 20));
    auto unbounded = MMEstimator<rho::Huber, Tukey>{
        SEstimator<rho::Huber>{rho::Huber(1.345), 0.5, 500, kSeed, 1e-8, 100}, Tukey(4.685), 1e-8, 0};
    EXPECT_EQ(unbounded.fit(d.x, d.y).error(), RobustError::unbounded_rho());
    // The S stage runs in full, then the M step refuses to start.
    EXPECT_EQ(mm(0).fit(d.x, d.y).error(), RobustError::no_convergence(0));
    EXPECT_EQ(mm(1).fit(d.x, d.y).error(), RobustError::no_convergence(1));
    EXPECT_EQ(mm(100, 500, -1.0).fit(d.x, d.y).error(), RobustError::no_convergence(100));
}

TEST(MMEstimatorTest, KeepsTheSStageScaleAndBreakdownAndTheMStepLoss) {
    const auto d = reference_data::stars_cyg();
    const auto est = mm();
    const auto s_fit = est.s_stage.fit_from_seed(d.x, d.y, kSeed);
    const auto fit = est.fit(d.x, d.y);
    ASSERT_TRUE(s_fit.ok() && fit.ok());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit->scale), std::bit_cast<std::uint64_t>(s_fit->scale));
    EXPECT_EQ(fit->breakdown_point, 0.5);
    EXPECT_EQ(fit->loss->tuning(), 4.685);
    EXPECT_NEAR(fit->gaussian_efficiency(), 0.95, 1e-3);
    EXPECT_EQ(fit->residuals, d.y - d.x * fit->coefficients);
    for (int i = 0; i < 47; ++i) EXPECT_EQ(fit->weights(i), Tukey(4.685).weight(fit->residuals(i) / fit->scale));
    // A converged M step solves Σ ψ(rᵢ/s) xᵢ = 0.
    Vector score = Vector::Zero(2);
    for (int i = 0; i < 47; ++i) score += Tukey(4.685).psi(fit->residuals(i) / fit->scale) * d.x.row(i).transpose();
    EXPECT_LT(score.norm(), 1e-6);

    // The S stage runs with its own seed field, whatever it is.
    auto reseeded = mm(100, 5);
    reseeded.s_stage.seed = 11;
    const auto s_default = mm(100, 5).s_stage.fit_from_seed(d.x, d.y, kSeed);
    const auto s_11 = reseeded.s_stage.fit_from_seed(d.x, d.y, 11);
    const auto fit_11 = reseeded.fit(d.x, d.y);
    ASSERT_TRUE(s_default.ok() && s_11.ok() && fit_11.ok());
    ASSERT_NE(std::bit_cast<std::uint64_t>(s_11->scale), std::bit_cast<std::uint64_t>(s_default->scale));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fit_11->scale), std::bit_cast<std::uint64_t>(s_11->scale));

    const auto again = est.fit(d.x, d.y);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->coefficients, fit->coefficients);
    EXPECT_EQ(again->weights, fit->weights);
}

// CYG OB1 stars: the MM line with the bisquare at 4.685 is about
// log.light = −4.97 + 2.25 log.Te (lmrob in R's robustbase, Maechler et al.),
// with the four giants (cases 11, 20, 30, 34) rejected.
TEST(MMEstimatorTest, StarsMatchThePublishedMMLine) {
    const auto d = reference_data::stars_cyg();
    const auto fit = mm().fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    EXPECT_NEAR(fit->coefficients(1), 2.25, 0.1);
    EXPECT_NEAR(fit->coefficients(0), -4.97, 0.5);
    for (int giant : reference_data::kStarGiants) EXPECT_EQ(fit->weights(giant), 0.0) << giant;
    for (int i = 0; i < 47; ++i) {
        if (i == 10 || i == 19 || i == 29 || i == 33) continue;
        EXPECT_GT(fit->weights(i), 0.5) << i;
    }
}

// Stack loss: with rows 1, 3, 4 and 21 rejected the fit comes close to the
// least-squares fit of the other 17 rows, y = −37.65 + 0.798 x₁ + 0.577 x₂
// − 0.067 x₃ (Daniel & Wood 1971; Rousseeuw & Leroy 1987).
TEST(MMEstimatorTest, StacklossRejectsTheKnownOutliers) {
    const auto d = reference_data::stackloss();
    const auto fit = mm().fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    const double clean[] = {-37.65, 0.798, 0.577, -0.067};
    const double tolerance[] = {1.5, 0.05, 0.1, 0.03};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(fit->coefficients(j), clean[j], tolerance[j]) << j;
    for (int i = 0; i < 21; ++i) {
        const bool outlier = i == 0 || i == 2 || i == 3 || i == 20;
        if (outlier) EXPECT_EQ(fit->weights(i), 0.0) << i;
        else EXPECT_GT(fit->weights(i), 0.4) << i;
    }
}

}  // namespace
