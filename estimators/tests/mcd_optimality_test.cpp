// The MCD on the two built-in datasets against the exact minimum covariance
// determinant, and the rows it flags against those that robustbase's covMcd
// flags without its small-sample correction (use.correction = FALSE), which
// this estimator does not apply: the rows its raw estimate rejects (our
// weights) and the rows beyond the 0.975 cut-off of its reweighted one.

#include <brimsel/multivariate/mcd.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include <Eigen/LU>
#include <gtest/gtest.h>

#include "multivariate_test_data.hpp"

namespace {

using brimsel::multivariate::mcd::Mcd;
using brimsel_core::Matrix;
using brimsel_core::Vector;
using multivariate_test_data::stackloss_all;
using multivariate_test_data::stars_both;

const Mcd kDefault{std::nullopt, 500, 0.975, 298671853u, 1e-8, 100, true};

// ln det of the covariance (divisor m − 1) of the given rows; −inf when singular.
double subset_log_det(const Matrix& x, const std::vector<int>& rows) {
    Matrix sub(static_cast<Eigen::Index>(rows.size()), x.cols());
    for (std::size_t k = 0; k < rows.size(); ++k) sub.row(static_cast<Eigen::Index>(k)) = x.row(rows[k]);
    const Matrix centred = sub.rowwise() - sub.colwise().mean();
    const Matrix cov = centred.transpose() * centred / static_cast<double>(rows.size() - 1);
    const double det = cov.determinant();
    return det > 0.0 ? std::log(det) : -std::numeric_limits<double>::infinity();
}

std::vector<int> zero_weight_rows(const Vector& weights) {
    std::vector<int> rows;
    for (Eigen::Index i = 0; i < weights.size(); ++i)
        if (weights(i) == 0.0) rows.push_back(static_cast<int>(i));
    return rows;
}

std::vector<int> flagged_rows(const std::vector<bool>& flags) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) rows.push_back(static_cast<int>(i));
    return rows;
}

// All C(21, 13) = 203490 subsets of the four stack-loss columns.
TEST(McdOptimalityTest, StacklossReachesTheExhaustiveMinimum) {
    const Matrix x = stackloss_all();
    const auto fit = kDefault.fit(x);
    ASSERT_TRUE(fit.ok());
    ASSERT_EQ(fit->coverage, 13u);
    double best = std::numeric_limits<double>::infinity();
    std::vector<int> best_rows;
    std::vector<bool> chosen(21, false);
    std::fill(chosen.begin(), chosen.begin() + 13, true);
    std::size_t subsets = 0;
    do {
        std::vector<int> rows;
        for (int i = 0; i < 21; ++i)
            if (chosen[static_cast<std::size_t>(i)]) rows.push_back(i);
        const double value = subset_log_det(x, rows);
        if (value < best) {
            best = value;
            best_rows = rows;
        }
        ++subsets;
    } while (std::prev_permutation(chosen.begin(), chosen.end()));
    ASSERT_EQ(subsets, 203490u);
    EXPECT_NEAR(fit->objective, best, 1e-9);
    EXPECT_EQ(std::vector<int>(fit->support.begin(), fit->support.end()), best_rows);
    EXPECT_EQ(zero_weight_rows(fit->weights), (std::vector<int>{0, 1, 2, 3, 12, 13, 20}));
    EXPECT_EQ(flagged_rows(fit->outliers(0.975)), (std::vector<int>{0, 1, 2, 3, 12, 20}));
}

// C(47, 25) subsets are too many to list. The best subset is a fixed point of
// the concentration step: exactly the h rows nearest to its own mean under its
// own covariance, i.e. the rows on one side of a conic (with some rows on it).
// Lifting a point (a, b) to (a, b, a², ab, b²) turns conics into hyperplanes,
// and every such split is the split of a hyperplane through five affinely
// independent lifted points, with the points on it shared out as needed. So the
// minimum over the splits of all C(47, 5) such hyperplanes is the exact minimum.
TEST(McdOptimalityTest, StarsReachesTheExactMinimumOverConicSplits) {
    const Matrix x = stars_both();
    const auto fit = kDefault.fit(x);
    ASSERT_TRUE(fit.ok());
    const int n = 47;
    const int h = static_cast<int>(fit->coverage);
    ASSERT_EQ(h, 25);
    // Centred and scaled for a well-conditioned lift; determinants change by a
    // constant factor, recovered at the end.
    const Vector mean = x.colwise().mean();
    const Vector spread = (x.rowwise() - mean.transpose()).cwiseAbs().colwise().maxCoeff();
    Matrix lifted(n, 6);
    for (int i = 0; i < n; ++i) {
        const double a = (x(i, 0) - mean(0)) / spread(0);
        const double b = (x(i, 1) - mean(1)) / spread(1);
        lifted.row(i) << a, b, a * a, a * b, b * b, 1.0;
    }
    const Matrix scaled = (x.rowwise() - mean.transpose()) * spread.cwiseInverse().asDiagonal();

    double best = std::numeric_limits<double>::infinity();
    std::vector<int> best_rows;
    int planes = 0;
    std::vector<int> pick(5);
    std::function<void(int, int)> choose5 = [&](int from, int depth) {
        if (depth == 5) {
            Eigen::Matrix<double, 5, 6> m;
            for (int k = 0; k < 5; ++k) m.row(k) = lifted.row(pick[static_cast<std::size_t>(k)]);
            Eigen::FullPivLU<Eigen::Matrix<double, 5, 6>> lu(m);
            lu.setThreshold(1e-10);
            if (lu.rank() != 5) return;
            const Vector w = lu.kernel().col(0);
            ++planes;
            const Vector values = lifted * w;
            const double tol = 1e-9 * w.norm();
            std::vector<int> below, above, on;
            for (int i = 0; i < n; ++i) {
                if (values(i) < -tol) below.push_back(i);
                else if (values(i) > tol) above.push_back(i);
                else on.push_back(i);
            }
            for (const auto* side : {&below, &above}) {
                const int need = h - static_cast<int>(side->size());
                if (need < 0 || need > static_cast<int>(on.size())) continue;
                std::vector<bool> take(on.size(), false);
                std::fill(take.begin(), take.begin() + need, true);
                do {
                    std::vector<int> rows = *side;
                    for (std::size_t k = 0; k < on.size(); ++k)
                        if (take[k]) rows.push_back(on[k]);
                    std::sort(rows.begin(), rows.end());
                    const double value = subset_log_det(scaled, rows);
                    if (value < best) {
                        best = value;
                        best_rows = rows;
                    }
                } while (std::prev_permutation(take.begin(), take.end()));
            }
            return;
        }
        for (int i = from; i <= n - (5 - depth); ++i) {
            pick[static_cast<std::size_t>(depth)] = i;
            choose5(i + 1, depth + 1);
        }
    };
    choose5(0, 0);
    EXPECT_GT(planes, 1000000);
    const double rescaled = best + 2.0 * std::log(spread(0)) + 2.0 * std::log(spread(1));
    EXPECT_NEAR(fit->objective, rescaled, 1e-9);
    EXPECT_EQ(std::vector<int>(fit->support.begin(), fit->support.end()), best_rows);
    EXPECT_EQ(zero_weight_rows(fit->weights), (std::vector<int>{6, 10, 13, 19, 29, 33}));
    EXPECT_EQ(flagged_rows(fit->outliers(0.975)), (std::vector<int>{6, 10, 13, 19, 29, 33}));
}

}  // namespace
