/*
 * Runs the M-estimator iteration for location and scatter. It starts from the coordinatewise
 * median and a diagonal of squared MADs. Each round takes distances under the current estimate,
 * weights the rows by the loss at distance over median distance, forms the weighted mean and
 * covariance, and rescales the scatter so that the median squared distance matches χ²_p(0.5). The
 * loop stops once the joint relative change of location and scatter is at most tol. Every
 * degenerate step returns an error instead of continuing.
 */
#pragma once
// Definitions of the M-estimator of scatter; included by m_scatter.hpp only.

#include <cmath>
#include <utility>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/scale.hpp>
#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/coordinatewise_median.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/m_scatter.hpp>
#include <brimsel/multivariate/squared_norm.hpp>
#include <brimsel/util/median.hpp>

namespace brimsel::multivariate::m_scatter {

template <class L>
Result<ScatterFit> MScatter<L>::fit(const Matrix& x) const {
    using brimsel_core::RobustError;
    using brimsel_core::Vector;
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    const auto order = static_cast<std::uint64_t>(p);
    if (p == 0) return RobustError::singular();
    // At least p + 1 rows are needed. For example, 3 columns with 3 rows gives InsufficientData(4,
    // 3).
    if (n < p + 1) return RobustError::insufficient_data(order + 1, static_cast<std::uint64_t>(n));
    const double chi2_median = chi2::chi2_quantile(0.5, static_cast<double>(p));

    Vector mu = tyler::coordinatewise_median(x);
    Matrix s = Matrix::Zero(p, p);
    const brimsel_core::scale::Mad mad(brimsel_core::scale::kMadConsistency);
    std::vector<double> work(static_cast<std::size_t>(n));
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) work[static_cast<std::size_t>(i)] = x(i, j);
        // Any error from the MAD of a column ends the fit before any iteration.
        BRIMSEL_TRY(const double spread, mad.scale(work));
        s(j, j) = spread * spread;
    }
    // The starting estimate is never returned as a fit, so with no rounds allowed the result is
    // NoConvergence(0).
    if (max_iter == 0) return RobustError::no_convergence(0);

    Vector w(n);
    for (std::uint64_t iteration = 0; iteration < max_iter; ++iteration) {
        BRIMSEL_TRY(const linalg::InverseLogDet current, linalg::spd_inverse_logdet(s));
        Vector d = linalg::mahalanobis_sq(x, mu, current.inverse);
        for (Eigen::Index i = 0; i < n; ++i) {
            d(i) = std::sqrt(d(i));
            work[static_cast<std::size_t>(i)] = d(i);
        }
        const double median_distance = util::median(work);
        // A zero or NaN median distance, for example when most rows sit exactly on the location,
        // would make every ratio infinite or undefined.
        if (!brimsel_core::is_positive(median_distance)) return RobustError::degenerate_scale();
        double total = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) {
            w(i) = loss.weight(d(i) / median_distance);
            total += w(i);
        }
        // All-zero weights leave no mean to divide by.
        if (!brimsel_core::is_positive(total)) return RobustError::degenerate_scale();

        Vector next_mu = Vector::Zero(p);
        for (Eigen::Index i = 0; i < n; ++i)
            for (Eigen::Index l = 0; l < p; ++l) next_mu(l) = x(i, l) * w(i) + next_mu(l);
        for (Eigen::Index l = 0; l < p; ++l) next_mu(l) = next_mu(l) / total;
        const Matrix c = linalg::center(x, next_mu);
        Matrix next_s = Matrix::Zero(p, p);
        for (Eigen::Index i = 0; i < n; ++i)
            for (Eigen::Index l = 0; l < p; ++l)
                for (Eigen::Index k = 0; k < p; ++k) next_s(l, k) = c(i, k) * (c(i, l) * w(i)) + next_s(l, k);
        for (Eigen::Index l = 0; l < p; ++l)
            for (Eigen::Index k = 0; k < p; ++k) next_s(l, k) = next_s(l, k) / total;

        // Consistency at the normal model: median squared distance = χ²_p(0.5).
        BRIMSEL_TRY(const linalg::InverseLogDet next, linalg::spd_inverse_logdet(next_s));
        const Vector q = linalg::mahalanobis_sq(x, next_mu, next.inverse);
        for (Eigen::Index i = 0; i < n; ++i) work[static_cast<std::size_t>(i)] = q(i);
        const double median_square = util::median(work);
        // A zero median square leaves next_s unscaled rather than collapsing it to the zero
        // matrix.
        if (median_square > 0.0) {
            for (Eigen::Index l = 0; l < p; ++l)
                for (Eigen::Index k = 0; k < p; ++k) next_s(l, k) = (next_s(l, k) * median_square) / chi2_median;
        }

        // Squared changes are taken over squared sizes, and 1e-30 keeps the division finite when
        // mu and s are both zero. For example, a change of 1e-12 against a size of 1 gives
        // relative = 1e-6.
        const double relative = std::sqrt((squared_distance(next_mu, mu) + squared_distance(next_s, s)) /
                                          (squared_norm(mu) + squared_norm(s) + 1e-30));
        mu = std::move(next_mu);
        s = std::move(next_s);
        // Because the test is tol ≥ relative, a NaN relative never counts as converged.
        if (tol >= relative) {
            BRIMSEL_TRY(Vector distances, distances_from(x, mu, s));
            return ScatterFit{{}, std::move(mu), std::move(s), std::move(distances), std::move(w)};
        }
    }
    // Reached only when every round ran without converging.
    return RobustError::no_convergence(max_iter);
}

}  // namespace brimsel::multivariate::m_scatter
