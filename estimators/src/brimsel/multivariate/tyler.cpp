/*
 * Fits Tyler's shape by fixed-point iteration about a given or coordinatewise-median centre. Each
 * pass inverts the current shape, sums each directional row's outer product divided by its
 * quadratic form, and rescales that sum to determinant one. The loop stops once the relative
 * Frobenius change is within tol, then computes the distances that the outlier flags compare with
 * a chi-square cutoff.
 */
#include <brimsel/multivariate/tyler.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/coordinatewise_median.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/robust_scatter.hpp>
#include <brimsel/multivariate/squared_norm.hpp>

namespace brimsel::multivariate::tyler {

using brimsel_core::RobustError;

namespace {

// Rows this close to the centre have no direction and are left out.
constexpr double kMinQuadraticForm = 1e-12;

}  // namespace

Tyler location(Tyler settings, Vector centre) {
    settings.location = std::move(centre);
    return settings;
}

Result<TylerFit> Tyler::fit(const Matrix& x) const {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    const auto order = static_cast<std::uint64_t>(p);
    if (p == 0) return RobustError::singular();
    if (n < p + 1) return RobustError::insufficient_data(order + 1, static_cast<std::uint64_t>(n));
    Vector mu;
    if (location) {
        if (location->size() != p)
            return RobustError::dimension_mismatch(order, static_cast<std::uint64_t>(location->size()));
        mu = *location;
    } else {
        mu = coordinatewise_median(x);
    }
    const Matrix z = linalg::center(x, mu);
    Matrix v = Matrix::Identity(p, p);
    // Zero iterations can never converge, so this is reported before any work.
    if (max_iter == 0) return RobustError::no_convergence(0);

    Matrix s(p, p);
    Vector vz(p);
    for (std::uint64_t iteration = 0; iteration < max_iter; ++iteration) {
        BRIMSEL_TRY(const linalg::InverseLogDet factored, linalg::spd_inverse_logdet(v));
        const Matrix& inverse = factored.inverse;
        // S is reused across iterations, so each pass restarts the sum from zero.
        s.setZero();
        std::uint64_t used = 0;
        for (Eigen::Index i = 0; i < n; ++i) {
            // The inverse is exactly symmetric, so the row-first product is the same form.
            const double q = linalg::quadratic_form(z, i, inverse, vz);
            if (q <= kMinQuadraticForm) continue;  // NaN is used, and spoils S
            ++used;
            for (Eigen::Index j = 0; j < p; ++j)
                for (Eigen::Index k = 0; k < p; ++k) s(j, k) = (z(i, k) * z(i, j)) / q + s(j, k);
        }
        // Needs at least p + 1 rows with a direction, the same bound that was checked against n
        // above.
        if (used <= order) return RobustError::insufficient_data(order + 1, used);
        BRIMSEL_TRY(const double log_det, linalg::spd_logdet(s));
        // Dividing by exp(log det / p) gives determinant 1: for p = 2 and det S = 9, every entry
        // is divided by 3 and the determinant becomes 9 / 9.
        const Matrix next = s / std::exp(log_det / static_cast<double>(p));
        const double base = squared_norm(v);
        // A NaN or tiny previous norm falls back to 1e-30, so the ratio stays defined.
        const double guard = std::isnan(base) ? 1e-30 : std::max(base, 1e-30);
        const double relative = std::sqrt(squared_distance(next, v) / guard);
        v = next;
        // Written as tol >= relative, so a NaN change never ends the loop early.
        if (tol >= relative) {
            BRIMSEL_TRY(Vector distances, distances_from(x, mu, v));
            return TylerFit{std::move(mu), std::move(v), std::move(distances)};
        }
    }
    return RobustError::no_convergence(max_iter);
}

std::vector<bool> outliers_assuming_chi2_radial(const TylerFit& fit, double quantile) {
    return flags_above(fit.distances, scatter_cutoff(fit.shape, quantile));
}

}  // namespace brimsel::multivariate::tyler
