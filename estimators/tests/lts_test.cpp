/*
 * Tests the LTS regression estimator. PlainLts recomputes the trimmed objective and C-step
 * straight from their definitions, and fast_resample and concentrate run over it to give bit-exact
 * references for the real fit. Other tests check h_smallest_abs against a stable sort, the order
 * in which input errors are reported, how coverage maps to h and breakdown point, and that the
 * known outliers of the stackloss and stars tables are trimmed. Every estimator comes from the lts
 * helper, so all share kSeed unless a seed is passed explicitly.
 */
#include <brimsel/regression/lts.hpp>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/regression/subsample.hpp>
#include "regression_reference_data.hpp"
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/total_order.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace {

using brimsel::regression::lts::h_smallest_abs;
using brimsel::regression::lts::Lts;
using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace subsample = brimsel::regression::subsample;

// Fixed so fits are reproducible and the engine comparison can hand fast_resample the same seed.
constexpr std::uint64_t kSeed = 24469229u;  // the library's default LTS seed
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Uses the shared seed and 1e-8 in the fourth field, the value the engine comparison also gives
// ResampleConfig; tests lower the subsample count to stay fast.
Lts lts(std::optional<double> coverage = std::nullopt, std::uint64_t n_subsamples = 500, std::uint64_t max_iter = 100) {
    return Lts{coverage, n_subsamples, kSeed, 1e-8, max_iter};
}

// The LTS objective and C-step written straight from their definitions.
struct PlainLts {
    // Held by reference, so a PlainLts must not outlive the data it was built from; each test
    // keeps that data in a local for the whole test.
    const Matrix& x;
    const Vector& y;
    std::uint64_t h;

    // Sums the squares of the h residuals smallest in magnitude, in the order h_smallest_abs
    // returns them; NaN residuals sort last and are summed only when h reaches them.
    Result<double> objective(const Vector& beta) const {
        const Vector r = y - x * beta;
        double sum = 0.0;
        for (auto i : h_smallest_abs(r, h)) sum += r(i) * r(i);
        return sum;
    }
    // One C-step: takes the h rows with smallest absolute residuals under beta and refits them
    // with unit weights, which is ordinary least squares on that subset.
    Result<Vector> step(const Vector& beta) const {
        const Vector r = y - x * beta;
        const auto idx = h_smallest_abs(r, h);
        Matrix rows(idx.size(), x.cols());
        Vector ys(idx.size());
        for (std::size_t k = 0; k < idx.size(); ++k) {
            rows.row(k) = x.row(idx[k]);
            ys(k) = y(idx[k]);
        }
        return brimsel::wls::weighted_least_squares(rows, ys, Vector::Ones(idx.size()));
    }
};

TEST(HSmallestAbsTest, OrdersByMagnitudeWithLowerIndexFirstOnTies) {
    const Vector r{{3.0, -1.0, kNaN, 1.0, -0.0, kInf, -kNaN, 0.0, -2.0}};
    // -0.0 at 4 and 0.0 at 7 tie at magnitude 0 and keep index order, as do the 1s at 1 and 3;
    // then 2, 3, inf, and the two NaNs last.
    EXPECT_EQ(h_smallest_abs(r, 9), (std::vector<std::uint64_t>{4, 7, 1, 3, 8, 0, 5, 2, 6}));
    EXPECT_EQ(h_smallest_abs(r, 3), (std::vector<std::uint64_t>{4, 7, 1}));
    // h beyond n is clamped to n rather than failing.
    EXPECT_EQ(h_smallest_abs(r, 20).size(), 9u);
    EXPECT_TRUE(h_smallest_abs(r, 0).empty());
    // Many ties: a stable order whatever the selection method.
    Vector flat = Vector::Constant(40, 2.0);
    // Index 17 comes first, then indices 0 to 8 fill the other nine places by the index tie rule.
    flat(17) = 1.0;
    std::vector<std::uint64_t> expected{17};
    for (std::uint64_t i = 0; i < 9; ++i) expected.push_back(i);
    EXPECT_EQ(h_smallest_abs(flat, 10), expected);
}

// Against a stable sort of all indices by magnitude, on samples rich in ties,
// signed zeros, infinities and NaNs of both signs, at sizes and h that reach
// every digit of the keys.
TEST(HSmallestAbsTest, AgreesWithAStableSortOfAllIndices) {
    std::mt19937_64 rng(3);
    std::uniform_int_distribution<int> pick(0, 99);
    std::normal_distribution<double> normal;
    for (const std::size_t n : {1u, 2u, 7u, 64u, 1000u, 5003u}) {
        Vector r(static_cast<Eigen::Index>(n));
        for (std::size_t i = 0; i < n; ++i) {
            const int k = pick(rng);
            double v = normal(rng) * std::pow(10.0, k % 7 - 3);
            if (k < 30) v = std::round(v * 4.0) / 4.0;  // ties, zeros of both signs
            if (k == 30) v = kNaN;
            if (k == 31) v = -kNaN;
            if (k == 32) v = -kInf;
            if (k == 33) v = 1e-310;                                                   // subnormal
            if (k > 90) v = std::pow(10.0, static_cast<double>(pick(rng) * 6 - 300));  // far apart
            r(static_cast<Eigen::Index>(i)) = v;
        }
        std::vector<std::uint64_t> all(n);
        for (std::size_t i = 0; i < n; ++i) all[i] = i;
        // Equal magnitude keys keep ascending index order under stable_sort, the tie rule
        // h_smallest_abs must reproduce.
        std::stable_sort(all.begin(), all.end(), [&](std::uint64_t a, std::uint64_t b) {
            return brimsel_core::magnitude_key(r(static_cast<Eigen::Index>(a))) <
                   brimsel_core::magnitude_key(r(static_cast<Eigen::Index>(b)));
        });
        // For n of 1 or 2, n / 3 is 0, so the empty selection is checked too.
        for (const std::size_t h : {std::size_t{1}, n / 3, n / 2 + 1, n}) {
            const std::vector<std::uint64_t> want(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(h));
            EXPECT_EQ(h_smallest_abs(r, h), want) << "n " << n << " h " << h;
        }
    }
}

TEST(LtsTest, ShapeAndCoverageErrorsInOrder) {
    const auto d = reference_data::stackloss();
    // No columns first, even with a response of the wrong length.
    EXPECT_EQ(lts().fit(Matrix(21, 0), d.y.head(5)).error(), RobustError::singular());
    // NaN coverage is also invalid, but the 21 vs 5 mismatch is reported first.
    EXPECT_EQ(lts(kNaN).fit(d.x, d.y.head(5)).error(), RobustError::dimension_mismatch(21, 5));
    EXPECT_EQ(lts(kNaN).fit(Matrix::Ones(2, 3), Vector::Ones(2)).error(), RobustError::insufficient_data(3, 2));
    // Coverage must lie in (0, 1]: signed zeros, negatives, anything above 1 even by one ulp,
    // infinities and NaN are rejected with the value echoed.
    for (double bad : {0.0, -0.0, -0.5, 1.5, std::nextafter(1.0, 2.0), kInf, -kInf, kNaN})
        EXPECT_EQ(lts(bad).fit(d.x, d.y).error(), RobustError::invalid_tuning(bad)) << bad;
    EXPECT_EQ(lts(std::nullopt, 0).fit(d.x, d.y).error(), RobustError::subsample_failed());
    Matrix zero_column = d.x;
    // With one column zero every three-row elemental subset is singular, so no start exists.
    zero_column.col(2).setZero();
    EXPECT_EQ(lts().fit(zero_column, d.y).error(), RobustError::subsample_failed());
}

TEST(LtsTest, CoverageGivesHClampedToColumnsAndRows) {
    const auto stack = reference_data::stackloss();
    const auto stars = reference_data::stars_cyg();
    struct Case {
        const reference_data::Regression* data;
        std::optional<double> coverage;
        std::uint64_t h;
    };
    const Case cases[] = {
        {&stack, std::nullopt, 13},  // (21 + 4 + 1) div 2
        {&stack, 1e-300, 4},         // raised to p
        {&stack, std::numeric_limits<double>::denorm_min(), 4},
        {&stack, 0.5, 10},  // floor(10.5)
        {&stack, 0.75, 15},
        {&stack, 1.0, 21},
        {&stars, std::nullopt, 25},  // (47 + 2 + 1) div 2
        {&stars, 0.01, 2},
    };
    for (const Case& c : cases) {
        const auto fit = lts(c.coverage, 50).fit(c.data->x, c.data->y);
        ASSERT_TRUE(fit.ok()) << fit.error().message();
        const double n = static_cast<double>(c.data->x.rows());
        EXPECT_EQ(fit->coverage, c.h);
        // Breakdown is (n − h + 1)/n; the stackloss default h = 13 gives 9/21.
        EXPECT_EQ(fit->breakdown_point, (n - static_cast<double>(c.h) + 1.0) / n);
        EXPECT_EQ(fit->subset.size(), c.h);
    }
}

TEST(LtsTest, FullCoverageIsLeastSquares) {
    const auto d = reference_data::stackloss();
    // Coverage 1.0 gives h = 21, so every C-step refits all rows and any start ends at ordinary
    // least squares.
    const auto fit = lts(1.0, 10).fit(d.x, d.y);
    ASSERT_TRUE(fit.ok());
    const Vector ols = d.x.colPivHouseholderQr().solve(d.y);
    EXPECT_TRUE(fit->coefficients.isApprox(ols, 1e-10));
    EXPECT_EQ(fit->breakdown_point, 1.0 / 21.0);
    EXPECT_NEAR(fit->objective, (d.y - d.x * ols).squaredNorm(), 1e-9);
}

TEST(LtsTest, RecordDescribesTheFinalCoefficients) {
    const auto d = reference_data::stars_cyg();
    const auto fit = lts().fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    // Residuals must belong to the returned coefficients, and the subset is the sorted set of
    // their 25 smallest magnitudes.
    EXPECT_EQ(fit->residuals, d.y - d.x * fit->coefficients);
    auto trimmed = h_smallest_abs(fit->residuals, 25);
    std::sort(trimmed.begin(), trimmed.end());
    EXPECT_EQ(fit->subset, trimmed);
    const PlainLts plain{d.x, d.y, 25};
    EXPECT_EQ(fit->objective, *plain.objective(fit->coefficients));
    const Vector& r = fit->residuals;
    // The scale is the MAD of all residuals, not only the trimmed ones.
    EXPECT_EQ(fit->scale,
              *brimsel_core::scale::Mad(1.482602218505602).scale(std::span<const double>(r.data(), r.size())));
}

// The search must reproduce, bit for bit, the engine run with the objective
// and C-step written plainly, for both the full and the cut-short search.
TEST(LtsTest, AgreesWithTheEngineOverThePlainObjectiveAndStep) {
    const auto d = reference_data::stackloss();
    const PlainLts plain{d.x, d.y, 13};
    for (std::uint64_t max_iter : {0u, 1u, 100u}) {
        const auto fit = lts(std::nullopt, 60, max_iter).fit(d.x, d.y);
        // Same tolerance, iteration limit and subsample count as the lts() call above.
        const subsample::ResampleConfig config{1e-8, max_iter, 60, 5, 2};
        const auto reference = subsample::fast_resample(
            d.x, d.y, kSeed, config, [&](const Vector& b) { return plain.objective(b); },
            [&](const Vector& b) { return plain.step(b); });
        ASSERT_TRUE(fit.ok() && reference.ok());
        EXPECT_EQ(fit->coefficients, reference->coefficients) << max_iter;
        EXPECT_EQ(fit->objective, reference->objective) << max_iter;
    }
}

TEST(LtsTest, EqualSeedsGiveEqualFits) {
    const auto d = reference_data::stackloss();
    // The explicit seed 5 replaces kSeed; two runs must agree, including the exact bits of the
    // scale.
    const auto a = lts(std::nullopt, 30).fit_from_seed(d.x, d.y, 5);
    const auto b = lts(std::nullopt, 30).fit_from_seed(d.x, d.y, 5);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->coefficients, b->coefficients);
    EXPECT_EQ(a->subset, b->subset);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a->scale), std::bit_cast<std::uint64_t>(b->scale));
    // fit uses the record's own seed.
    const auto c = Lts{std::nullopt, 30, 5, 1e-8, 100}.fit(d.x, d.y);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->coefficients, a->coefficients);
}

TEST(LtsTest, ExactFitToAMajorityHasADegenerateScale) {
    // 12 of 20 responses are exactly 0, fitted exactly by β = 0.
    Matrix x(20, 2);
    Vector y(20);
    for (int i = 0; i < 20; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = i;
        y(i) = i % 5 < 3 ? 0.0 : 3.0 + i;
    }
    // Default h is (20 + 2 + 1) div 2 = 11, fewer than the 12 exact zeros; with over half the
    // residuals 0 their MAD is 0, so an error is returned instead of a fit.
    EXPECT_EQ(lts().fit(x, y).error(), RobustError::degenerate_scale());
}

// Stars of CYG OB1: the giants (cases 11, 20, 30, 34) lie far off the LTS
// line, which follows the steep main sequence as the published robust lines
// do (Rousseeuw & Leroy 1987: LMS slope 3.898, reweighted 3.046).
TEST(LtsTest, StarsRejectTheGiantsAndReachTheBestElementalConcentration) {
    const auto d = reference_data::stars_cyg();
    const auto fit = lts().fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    EXPECT_GT(fit->coefficients(1), 3.0);
    for (int giant : reference_data::kStarGiants) {
        EXPECT_FALSE(std::binary_search(fit->subset.begin(), fit->subset.end(), giant));
        EXPECT_GT(std::fabs(fit->residuals(giant)) / fit->scale, 8.0) << giant;
    }
    // With two columns every elemental start can be tried: none concentrates
    // to a smaller objective than the random search found.
    const PlainLts plain{d.x, d.y, 25};
    double best = kInf;
    // All 47·46/2 = 1081 pairs give exact two-point starts, each concentrated with the plain
    // C-step; pairs whose fit fails are skipped.
    for (int i = 0; i < 47; ++i)
        for (int j = i + 1; j < 47; ++j) {
            Matrix rows(2, 2);
            rows << d.x.row(i), d.x.row(j);
            const auto start = brimsel::wls::weighted_least_squares(rows, Vector{{d.y(i), d.y(j)}}, Vector::Ones(2));
            if (!start.ok()) continue;
            const auto c = subsample::concentrate(
                *start, [&](const Vector& b) { return plain.objective(b); },
                [&](const Vector& b) { return plain.step(b); }, 100, 1e-10);
            if (c.ok()) best = std::min(best, c->objective);
        }
    // The random search must match the best exhaustive start up to a relative 1e-12 for rounding.
    EXPECT_LE(fit->objective, best * (1.0 + 1e-12));
}

// Stack loss: rows 1, 3, 4 and 21 are outside the trimmed set and far from
// the fit.
TEST(LtsTest, StacklossTrimsTheKnownOutliers) {
    const auto d = reference_data::stackloss();
    const auto fit = lts().fit(d.x, d.y);
    ASSERT_TRUE(fit.ok()) << fit.error().message();
    for (int i : reference_data::kStacklossOutliers) {
        // subset is sorted, which binary_search needs; each outlier is excluded and has a scaled
        // residual above 3.
        EXPECT_FALSE(std::binary_search(fit->subset.begin(), fit->subset.end(), i)) << i;
        EXPECT_GT(std::fabs(fit->residuals(i)) / fit->scale, 3.0) << i;
    }
}

}  // namespace
