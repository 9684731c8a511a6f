/*
 * Flags each distance strictly above a cut-off. The cut-off is the square root of the chi-square
 * quantile whose degrees of freedom are the scatter's row count.
 */
#include <brimsel/multivariate/robust_scatter.hpp>

#include <cmath>

#include <brimsel/multivariate/chi2.hpp>

namespace brimsel::multivariate {

std::vector<bool> flags_above(const brimsel_core::Vector& distances, double cutoff) {
    std::vector<bool> flags(static_cast<std::size_t>(distances.size()));
    for (Eigen::Index i = 0; i < distances.size(); ++i) flags[static_cast<std::size_t>(i)] = distances(i) > cutoff;
    return flags;
}

double scatter_cutoff(const brimsel_core::Matrix& scatter, double quantile) {
    return std::sqrt(chi2::chi2_quantile(quantile, static_cast<double>(scatter.rows())));
}

}  // namespace brimsel::multivariate
