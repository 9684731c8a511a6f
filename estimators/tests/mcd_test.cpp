/*
 * Tests the Mcd estimator. PlainMcd restates the algorithm step by step: random starts grown until
 * their covariance is positive definite, two concentration steps each, the ten lowest
 * log-determinants refined until their h-row subset repeats, then a consistency factor and
 * optional hard reweighting. The library's fit must match it bit for bit on varied data. Further
 * tests fix the order of errors, how coverage sets h and the breakdown point, the settings that
 * leave the result unchanged, and what an unreweighted fit returns.
 */
#include <brimsel/multivariate/mcd.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/total_order.hpp>
#include <brimsel/multivariate/consistency_factor.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/hard_reweight.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/shuffle_tail.hpp>
#include <brimsel/util/chacha8.hpp>
#include "multivariate_test_data.hpp"

namespace {

using brimsel::multivariate::mcd::Mcd;
using brimsel::multivariate::mcd::McdFit;
using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace linalg = brimsel::multivariate::linalg;
namespace mcd = brimsel::multivariate::mcd;
namespace correction = brimsel::multivariate::correction;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;
using namespace multivariate_test_data;

constexpr std::uint64_t kSeed = 298671853u;

// Fills Mcd in field order: coverage, subsample count, the fixed 0.975 reweighting quantile,
// kSeed, tol 1e-8, max_iter and whether to reweight.
Mcd settings(std::optional<double> coverage = std::nullopt, std::uint64_t n_subsamples = 500,
             std::uint64_t max_iter = 100, bool reweight = true) {
    return Mcd{coverage, n_subsamples, 0.975, kSeed, 1e-8, max_iter, reweight};
}

// FAST-MCD written plainly from its definition: whole-matrix functions, a
// stable sort for the h nearest rows, no shortcuts. The library's fit must
// reproduce it bit for bit.
struct PlainMcd {
    // Held by reference, so the Mcd must outlive this object; the tests use it only as a temporary
    // within one expression.
    const Mcd& s;

    struct Candidate {
        Vector mu;
        Matrix s;
        double log_det;
    };

    Result<McdFit> fit(const Matrix& x) const {
        const auto n = static_cast<std::uint64_t>(x.rows());
        const auto p = static_cast<std::uint64_t>(x.cols());
        // Zero columns are rejected before the row count is checked.
        if (p == 0) return RobustError::singular();
        // FAST-MCD needs p + 2 rows here; for example, n = 3 and p = 2 reports needed 4.
        if (n < p + 2) return RobustError::insufficient_data(p + 2, n);
        std::uint64_t h;
        if (s.coverage) {
            const double a = *s.coverage;
            if (!(std::isfinite(a) && a > 0.5 && a <= 1.0)) return RobustError::invalid_tuning(a);
            // Coverage must be finite and in (0.5, 1]. Then h = ⌊a·n⌋ clamped to [p + 1, n].
            h = std::clamp(static_cast<std::uint64_t>(std::floor(a * static_cast<double>(n))), p + 1, n);
        } else {
            // By default h = ⌈(n + p)/2⌉; for example, n = 21 and p = 4 gives 13.
            h = (n + p) / 2 + (n + p) % 2;
        }
        std::vector<Candidate> candidates;
        for (std::uint64_t t = 0; t < s.n_subsamples; ++t) {
            // Each start draws from its own substream of the seed, indexed by t, so its rows do
            // not depend on how many draws other starts used.
            auto g = brimsel::util::substream(s.seed, t);
            std::vector<std::uint64_t> perm(n);
            std::iota(perm.begin(), perm.end(), std::uint64_t{0});
            if (n >= 2) mcd::shuffle_tail(perm, g, n);
            std::optional<linalg::MeanCovariance> state;
            // Starting from the first p + 1 shuffled rows, one row is added at a time until the
            // covariance has a log-determinant. If even all n rows fail, this start is skipped.
            for (std::uint64_t k = p + 1;; ++k) {
                auto mc =
                    linalg::mean_covariance(rows_of(x, std::vector<std::uint64_t>(perm.begin(), perm.begin() + k)));
                if (linalg::spd_logdet(mc.covariance).ok()) {
                    state = std::move(mc);
                    break;
                }
                if (k >= n) break;
            }
            if (!state) continue;
            bool failed = false;
            // Two concentration steps: keep the h rows with the smallest squared distances under
            // the current mean and covariance, then refit on them. Any non-invertible covariance
            // drops the start.
            for (int step = 0; step < 2 && !failed; ++step) {
                auto inv = linalg::spd_inverse_logdet(state->covariance);
                if (!inv.ok()) {
                    failed = true;
                    break;
                }
                state = linalg::mean_covariance(
                    rows_of(x, plain_h_smallest(linalg::mahalanobis_sq(x, state->mean, inv->inverse), h)));
            }
            if (failed) continue;
            auto ld = linalg::spd_logdet(state->covariance);
            if (!ld.ok()) continue;
            candidates.push_back({state->mean, state->covariance, *ld});
        }
        // If no start survives, for example with zero subsamples, the fit fails.
        if (candidates.empty()) return RobustError::subsample_failed();
        // Ties keep subsample order, and the total order gives NaN log-determinants a fixed place,
        // so the surviving ten are deterministic.
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return brimsel_core::total_order_less(a.log_det, b.log_det);
        });
        if (candidates.size() > 10) candidates.resize(10);

        std::optional<std::pair<Candidate, std::vector<std::uint64_t>>> best;
        for (const Candidate& c : candidates) {
            Vector mu = c.mu;
            Matrix cov = c.s;
            std::optional<std::vector<std::uint64_t>> previous;
            std::optional<std::pair<Candidate, std::vector<std::uint64_t>>> result;
            bool abandoned = false;
            // At least one round always runs, so max_iter 0 and 1 give the same fit; tol is never
            // consulted.
            const std::uint64_t rounds = std::max<std::uint64_t>(s.max_iter, 1);
            for (std::uint64_t r = 0; r < rounds; ++r) {
                auto inv = linalg::spd_inverse_logdet(cov);
                if (!inv.ok()) {
                    abandoned = true;
                    break;
                }
                auto subset = plain_h_smallest(linalg::mahalanobis_sq(x, mu, inv->inverse), h);
                auto next = linalg::mean_covariance(rows_of(x, subset));
                auto ld = linalg::spd_logdet(next.covariance);
                if (!ld.ok()) {
                    abandoned = true;
                    break;
                }
                mu = next.mean;
                cov = next.covariance;
                // A repeated subset means the refit reproduced the same mean and covariance, a
                // fixed point.
                if (previous && *previous == subset) {
                    result = {{mu, cov, *ld}, subset};
                    break;
                }
                previous = subset;
            }
            if (abandoned) continue;
            // When the rounds run out without a repeat, the subset is recomputed from the last
            // estimate without refitting.
            if (!result) {
                auto inv = linalg::spd_inverse_logdet(cov);
                if (!inv.ok()) continue;
                auto subset = plain_h_smallest(linalg::mahalanobis_sq(x, mu, inv->inverse), h);
                auto ld = linalg::spd_logdet(cov);
                if (!ld.ok()) continue;
                result = {{mu, cov, *ld}, subset};
            }
            // The strict comparison keeps the earlier, lower-ranked candidate when
            // log-determinants tie.
            if (!best || best->first.log_det > result->first.log_det) best = result;
        }
        if (!best) return RobustError::subsample_failed();
        McdFit fit;
        fit.support = best->second;
        fit.raw_location = best->first.mu;
        // Only the scatter is scaled; the objective keeps the log-determinant from before the
        // factor.
        const double c = correction::consistency_factor(static_cast<double>(h) / static_cast<double>(n), p);
        fit.raw_scatter = c * best->first.s;
        fit.objective = best->first.log_det;
        fit.coverage = h;
        // For example, n = 10 and h = 6 gives 5/10 = 0.5.
        fit.breakdown_point = static_cast<double>(n - h + 1) / static_cast<double>(n);
        if (s.reweight) {
            auto r = correction::hard_reweight(x, fit.raw_location, fit.raw_scatter, s.reweight_quantile, false);
            if (!r.ok()) return r.error();
            // An empty reweighting result falls through to the raw estimate with unit weights.
            if (r->has_value()) {
                fit.location = (*r)->location;
                fit.scatter = (*r)->scatter;
                fit.distances = (*r)->distances;
                fit.weights = (*r)->weights;
                return fit;
            }
        }
        auto d = brimsel::multivariate::distances_from(x, fit.raw_location, fit.raw_scatter);
        if (!d.ok()) return d.error();
        fit.distances = *d;
        fit.location = fit.raw_location;
        fit.scatter = fit.raw_scatter;
        fit.weights = Vector::Ones(x.rows());
        return fit;
    }
};

// Every field must match, with the scatter matrices flattened for element-wise comparison.
void expect_same_fit(const McdFit& expected, const McdFit& actual) {
    EXPECT_EQ(expected.support, actual.support);
    EXPECT_SAME_ELEMENTS(expected.location, actual.location);
    EXPECT_SAME_ELEMENTS(expected.scatter.reshaped(), actual.scatter.reshaped());
    EXPECT_SAME_ELEMENTS(expected.distances, actual.distances);
    EXPECT_SAME_ELEMENTS(expected.weights, actual.weights);
    EXPECT_SAME_ELEMENTS(expected.raw_location, actual.raw_location);
    EXPECT_SAME_ELEMENTS(expected.raw_scatter.reshaped(), actual.raw_scatter.reshaped());
    EXPECT_EQ(expected.coverage, actual.coverage);
    EXPECT_SAME(expected.objective, actual.objective);
    EXPECT_SAME(expected.breakdown_point, actual.breakdown_point);
}

// Every tenth row is shifted by 6 in each coordinate. Columns after the first gain 0.3·j times
// column 0. Rounding doubles each value and rounds it, which creates ties.
Matrix contaminated(Eigen::Index n, Eigen::Index p, unsigned seed, bool rounded) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) {
            const double v = normal(rng) + (i % 10 == 0 ? 6.0 : 0.0) + 0.3 * j * (j ? x(i, 0) : 0.0);
            x(i, j) = rounded ? std::round(v * 2.0) : v;
        }
    }
    return x;
}

// Two thirds of the rows coincide, so most starts need more than p + 1 rows.
Matrix repeated_rows() {
    Matrix x = contaminated(45, 3, 14, false);
    // The first 30 of 45 rows become identical.
    for (Eigen::Index i = 0; i < 30; ++i) x.row(i) << 1.0, 2.0, 3.0;
    return x;
}

TEST(McdTest, ReproducesThePlainAlgorithmBitForBit) {
    struct Case {
        const char* name;
        Matrix x;
        Mcd mcd;
    };
    const Case cases[] = {
        {"stackloss", stackloss_all(), settings()},
        {"stars", stars_both(), settings()},
        {"stars, coverage 0.75, no reweighting", stars_both(), settings(0.75, 500, 100, false)},
        {"tied values", contaminated(80, 2, 1, true), settings(std::nullopt, 200)},
        {"p = 3, one round", contaminated(150, 3, 2, false), settings(std::nullopt, 100, 1)},
        {"p = 9, unrolled kernels off", contaminated(60, 9, 3, false), settings(std::nullopt, 40)},
        {"n = 6000 (sampled selection)", contaminated(6000, 4, 4, false), settings(std::nullopt, 12)},
        {"n = p + 2", contaminated(5, 3, 5, false), settings(std::nullopt, 50)},
        {"repeated rows (starts grow past p + 1 rows)", repeated_rows(), settings(std::nullopt, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = PlainMcd{c.mcd}.fit(c.x);
        const auto actual = c.mcd.fit(c.x);
        // Both must fail or both succeed. On failure the errors must be equal.
        ASSERT_EQ(expected.ok(), actual.ok());
        if (expected.ok()) expect_same_fit(*expected, *actual);
        else EXPECT_EQ(expected.error(), actual.error());
    }
}

TEST(McdTest, ErrorsInOrder) {
    // Zero columns are reported before the single row is counted.
    EXPECT_EQ(settings().fit(Matrix(1, 0)).error(), RobustError::singular());
    EXPECT_EQ(settings().fit(Matrix::Ones(3, 2)).error(), RobustError::insufficient_data(4, 3));
    // The row count is checked before the invalid coverage 0.4.
    EXPECT_EQ(settings(0.4).fit(Matrix::Ones(3, 2)).error(), RobustError::insufficient_data(4, 3));
    EXPECT_TRUE(settings().fit(contaminated(4, 2, 9, false)).ok());
    const Matrix x = contaminated(30, 2, 6, false);
    // 0.5 is rejected because the lower bound is exclusive, and NaN and both infinities fail the
    // finiteness test.
    for (const double bad : {0.5, 0.4, 1.5, 0.0, -0.7, kNaN, kInf, -kInf})
        EXPECT_EQ(settings(bad).fit(x).error(), RobustError::invalid_tuning(bad)) << bad;
    EXPECT_EQ(settings(std::nullopt, 0).fit(x).error(), RobustError::subsample_failed());
}

// Every covariance of a subset has a zero row and column, so no start grows a
// non-singular subset, however many rows it takes.
TEST(McdTest, AZeroColumnFailsEveryStart) {
    Matrix x = contaminated(25, 3, 7, false);
    x.col(1).setZero();
    // A negative zero does not make the column non-constant.
    x(4, 1) = -0.0;
    const Mcd mcd = settings(std::nullopt, 20);
    EXPECT_EQ(mcd.fit(x).error(), RobustError::subsample_failed());
    EXPECT_EQ(PlainMcd{mcd}.fit(x).error(), RobustError::subsample_failed());
}

TEST(McdTest, CoverageRules) {
    const Matrix x = contaminated(40, 3, 8, false);
    // With coverage 1 every row is kept, the breakdown point is 1/40, and the raw estimate must
    // equal the classical one to within 1e-12.
    const auto all = settings(1.0).fit(x);
    ASSERT_TRUE(all.ok());
    EXPECT_EQ(all->coverage, 40u);
    std::vector<std::uint64_t> every(40);
    std::iota(every.begin(), every.end(), std::uint64_t{0});
    EXPECT_EQ(all->support, every);
    EXPECT_SAME(1.0 / 40.0, all->breakdown_point);
    const auto classical = linalg::mean_covariance(x);
    EXPECT_LT((all->raw_location - classical.mean).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((all->raw_scatter - classical.covariance).cwiseAbs().maxCoeff(), 1e-12);

    // ⌊α·n⌋ below p + 1 is raised to p + 1.
    EXPECT_EQ(settings(0.6).fit(contaminated(6, 4, 10, false))->coverage, 5u);
    EXPECT_EQ(settings(0.75).fit(x)->coverage, 30u);

    struct Default {
        Eigen::Index n, p;
        std::uint64_t h;
        double breakdown;
    };
    // Defaults: (10 + 2)/2 = 6 with breakdown 5/10; ⌈13/2⌉ = 7 with breakdown 5/11; ⌈25/2⌉ = 13
    // with breakdown 9/21.
    for (const Default& d : {Default{10, 2, 6, 0.5}, Default{11, 2, 7, 5.0 / 11.0}, Default{21, 4, 13, 9.0 / 21.0}}) {
        const auto fit = settings().fit(contaminated(d.n, d.p, 12, false));
        ASSERT_TRUE(fit.ok());
        EXPECT_EQ(fit->coverage, d.h);
        EXPECT_EQ(fit->support.size(), d.h);
        EXPECT_TRUE(std::is_sorted(fit->support.begin(), fit->support.end()));
        EXPECT_SAME(d.breakdown, fit->breakdown_point);
    }
}

TEST(McdTest, SettingsThatChangeNothing) {
    const Matrix x = contaminated(120, 3, 13, false);
    // Any tol, and max_iter 0 versus 1, leave the fit unchanged. fit matches fit_from_seed with
    // the configured seed, and repeated fits are identical.
    const auto base = settings(std::nullopt, 100, 0).fit(x);
    ASSERT_TRUE(base.ok());
    expect_same_fit(*base, *settings(std::nullopt, 100, 1).fit(x));
    Mcd other_tol = settings(std::nullopt, 100, 0);
    other_tol.tol = 0.5;
    expect_same_fit(*base, *other_tol.fit(x));
    expect_same_fit(*settings().fit(x), *settings().fit_from_seed(x, kSeed));
    expect_same_fit(*settings().fit(x), *settings().fit(x));
}

TEST(McdTest, WithoutReweightingThePrimaryEstimateIsTheRawOne) {
    const Matrix x = stackloss_all();
    const auto fit = settings(std::nullopt, 500, 100, false).fit(x);
    ASSERT_TRUE(fit.ok());
    EXPECT_SAME_ELEMENTS(Vector::Ones(21), fit->weights);
    EXPECT_SAME_ELEMENTS(fit->raw_location, fit->location);
    EXPECT_SAME_ELEMENTS(fit->raw_scatter.reshaped(), fit->scatter.reshaped());
    EXPECT_SAME_ELEMENTS(*brimsel::multivariate::distances_from(x, fit->raw_location, fit->raw_scatter),
                         fit->distances);
    // The objective is the log-determinant before the consistency factor.
    const double c = correction::consistency_factor(13.0 / 21.0, 4);
    // Since log det(c·S) = p·log c + log det S, adding 4·log c to the objective must give the raw
    // scatter's log-determinant.
    EXPECT_NEAR(fit->objective + 4.0 * std::log(c), *linalg::spd_logdet(fit->raw_scatter), 1e-12);
}

}  // namespace
