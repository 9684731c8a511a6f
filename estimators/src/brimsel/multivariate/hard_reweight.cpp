/*
 * Hard-reweights a raw estimate. Rows whose squared distance under the raw location and scatter is
 * within a chi-square cut-off get weight 1. Their mean and consistency-corrected covariance become
 * the new estimate, and the distances of every row are then taken under it.
 */
#include <brimsel/multivariate/hard_reweight.hpp>

#include <cstdint>
#include <utility>
#include <vector>

#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/consistency_factor.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/util/median.hpp>

namespace brimsel::multivariate::correction {

Result<std::optional<Reweighted>> hard_reweight(const Matrix& x, const Vector& location, const Matrix& scatter,
                                                double quantile, bool rescale_by_median) {
    const Eigen::Index n = x.rows();
    const auto p = static_cast<std::uint64_t>(x.cols());
    const auto dof = static_cast<double>(p);
    BRIMSEL_TRY(const Vector d, distances_from(x, location, scatter));

    double cutoff = chi2::chi2_quantile(quantile, dof);
    if (rescale_by_median) {
        std::vector<double> squares(static_cast<std::size_t>(n));
        for (Eigen::Index i = 0; i < n; ++i) squares[static_cast<std::size_t>(i)] = d(i) * d(i);
        const double m = util::median(squares);
        // The cut-off scales with how far the median squared distance sits from its normal-model
        // value. For example, a median(d²) twice χ²_{p, 0.5} doubles the cut-off.
        cutoff = (m * cutoff) / chi2::chi2_quantile(0.5, dof);
    }

    Vector weights = Vector::Zero(n);
    std::vector<Eigen::Index> kept;
    kept.reserve(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        // Written as cutoff ≥ d², so a row exactly on the cut-off is kept, while a NaN distance
        // fails the test and keeps weight 0.
        if (cutoff >= d(i) * d(i)) {
            weights(i) = 1.0;
            kept.push_back(i);
        }
    }
    const auto k = static_cast<std::uint64_t>(kept.size());
    // Fewer than p + 1 kept rows cannot give a non-singular covariance, so the result is empty
    // rather than an error.
    if (k < p + 1) return std::optional<Reweighted>();

    Matrix rows(static_cast<Eigen::Index>(k), x.cols());
    for (Eigen::Index r = 0; r < rows.rows(); ++r) rows.row(r) = x.row(kept[static_cast<std::size_t>(r)]);
    linalg::MeanCovariance classical = linalg::mean_covariance(rows);
    // The factor uses the fraction of rows kept. For example, 80 kept out of 100 gives q = 0.8.
    const double factor = consistency_factor(static_cast<double>(k) / static_cast<double>(n), p);
    Matrix scaled = classical.covariance * factor;
    BRIMSEL_TRY(Vector distances, distances_from(x, classical.mean, scaled));
    return std::optional<Reweighted>(
        Reweighted{std::move(classical.mean), std::move(scaled), std::move(distances), std::move(weights)});
}

}  // namespace brimsel::multivariate::correction
