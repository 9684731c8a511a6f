/*
 * Gives plain-function access to distances, chi-square cut-offs, outlier flags and the classical
 * estimate. Empty data and mismatched shapes are turned into Result errors here, before the shared
 * routines are called.
 */
#include <brimsel/multivariate/mahalanobis.hpp>

#include <cmath>

#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/robust_scatter.hpp>

namespace brimsel::multivariate::mahalanobis {

using brimsel_core::RobustError;

double distance_cutoff(std::uint64_t p, double quantile) {
    // The square root puts the cut-off on distances, not on their squares. For example, p = 2 and
    // quantile 0.975 give χ² ≈ 7.38, so the cut-off is about 2.72.
    return std::sqrt(chi2::chi2_quantile(quantile, static_cast<double>(p)));
}

std::vector<bool> outlier_flags(const Vector& distances, std::uint64_t p, double quantile) {
    return flags_above(distances, distance_cutoff(p, quantile));
}

Result<linalg::MeanCovariance> classical_covariance(const Matrix& x) {
    // An empty selection is an ordinary input here, not a broken invariant.
    if (x.rows() == 0) return RobustError::insufficient_data(1, 0);
    return linalg::mean_covariance(x);
}

Result<Vector> mahalanobis_distances(const Matrix& x, const Vector& location, const Matrix& scatter) {
    const auto p = static_cast<std::uint64_t>(x.cols());
    // The first size that differs is reported, so a 3-column x with a length-2 location gives
    // DimensionMismatch(3, 2) even when the scatter is also wrong.
    if (static_cast<std::uint64_t>(location.size()) != p)
        return RobustError::dimension_mismatch(p, static_cast<std::uint64_t>(location.size()));
    if (static_cast<std::uint64_t>(scatter.rows()) != p)
        return RobustError::dimension_mismatch(p, static_cast<std::uint64_t>(scatter.rows()));
    if (static_cast<std::uint64_t>(scatter.cols()) != p)
        return RobustError::dimension_mismatch(p, static_cast<std::uint64_t>(scatter.cols()));
    return distances_from(x, location, scatter);
}

}  // namespace brimsel::multivariate::mahalanobis
