/*
 * Returns q divided by P(χ²_{p+2} ≤ t), where t is the q-quantile of χ²_p; it returns 1 when q ≥ 1
 * or that probability is not positive.
 */
#include <brimsel/multivariate/consistency_factor.hpp>

#include <brimsel/multivariate/chi2.hpp>

namespace brimsel::multivariate::correction {

double consistency_factor(double q, std::uint64_t p) {
    if (q >= 1.0) return 1.0;
    const double t = chi2::chi2_quantile(q, static_cast<double>(p));
    const double g = chi2::chi2_cdf(t, static_cast<double>(p + 2));
    return g > 0.0 ? q / g : 1.0;
}

}  // namespace brimsel::multivariate::correction
