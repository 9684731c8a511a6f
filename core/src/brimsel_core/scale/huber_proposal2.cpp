/*
 * Computes the scale of Huber's Proposal 2. It starts from the median and the normalised MAD. Each
 * pass clips the data to mu ± k s and takes the mean of the clipped values as the new location. It
 * then sets the new scale so that the clipped sum of squares about that mean matches beta. It
 * stops once both location and scale move by less than kRelTol times the current scale, and fails
 * after kMaxIter passes.
 */
#include <brimsel_core/scale/huber_proposal2.hpp>

#include <cmath>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/math/erf.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/s_scale.hpp>

namespace brimsel_core::scale {

namespace {

constexpr int kMaxIter = 100;
constexpr double kRelTol = 1e-8;

// x clamped to [lo, hi]; NaN passes through.
double clamp(double x, double lo, double hi) {
    if (x < lo) return lo;
    if (x > hi) return hi;
    return x;
}

}  // namespace

Result<double> HuberProposal2::scale(std::span<const double> data) const {
    const std::size_t n = data.size();
    if (n == 0) return RobustError::insufficient_data(1, 0);
    if (!is_positive(k)) return RobustError::invalid_tuning(k);

    // Standard normal density without its 1/sqrt(2 pi) factor, and the
    // distribution function, at k.
    const double phi = std::exp(-0.5 * k * k);
    const double cdf = (math::erf(k / 1.4142135623730951) + 1.0) * 0.5;

    std::vector<double> work(data.begin(), data.end());
    double mu = select_median(work);
    for (std::size_t i = 0; i < n; ++i) work[i] = std::fabs(data[i] - mu);
    double s = kMadConsistency * select_median(work);
    if (!is_positive(s)) return RobustError::degenerate_scale();

    // n E[min(Z^2, k^2)], which makes the scale consistent at the normal.
    const double count = static_cast<double>(n);
    // 2.5066282746310002 is √(2π), so the middle term is -2k·φ(k) with φ the normal density; for k
    // = 1.345 the bracket comes to about 0.71 before the factor n.
    const double beta =
        (2.0 * k * k * (1.0 - cdf) + (phi / -2.5066282746310002) * (2.0 * k) + (2.0 * cdf - 1.0)) * count;

    for (int iter = 0; iter < kMaxIter; ++iter) {
        const double lo = mu - k * s;
        const double hi = mu + k * s;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            work[i] = clamp(data[i], lo, hi);
            sum += work[i];
        }
        const double mu_next = sum / count;
        double v = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = work[i] - mu_next;
            v += d * d;
        }
        const double ratio = v / beta;
        // Written as !(ratio > 0) so that a NaN fails too; a zero sum of squares arises when every
        // value clips to the same point.
        if (!(ratio > 0.0)) return RobustError::degenerate_scale();
        const double s_next = std::sqrt(ratio);
        if (!std::isfinite(s_next)) return RobustError::degenerate_scale();

        const double t = s * kRelTol;
        // Both tolerances use the old s, and only the new scale is returned.
        if (t > std::fabs(mu - mu_next) && t > std::fabs(s - s_next)) return s_next;
        mu = mu_next;
        s = s_next;
    }
    return RobustError::no_convergence(kMaxIter);
}

}  // namespace brimsel_core::scale
