/*
 * Computes an M-estimate of location. The scale is taken once, and the start is the median of a
 * copy of the sample. Each pass then replaces theta by the sample's weighted mean, with weights
 * from the loss at the residuals divided by the scale. It stops when the step is within tol times
 * that scale.
 */
#include <brimsel/location/m_location.hpp>

#include <cmath>
#include <vector>

#include <brimsel/util/median.hpp>

namespace brimsel::location {

using brimsel_core::Result;
using brimsel_core::RobustError;

Result<LocationFit> m_location(std::span<const double> sample, const brimsel_core::rho::RhoFunction& loss,
                               const brimsel_core::scale::ScaleEstimator& scale, const MLocationOptions& options) {
    if (sample.empty()) return RobustError::insufficient_data(1, 0);
    BRIMSEL_TRY(const double s, scale.scale(sample));

    double theta;
    {
        // The copy lives only inside this block, so its memory is released before the iterations
        // begin.
        std::vector<double> work(sample.begin(), sample.end());
        theta = util::select_median(work);
    }
    const double atol = options.tol * s;

    for (std::uint64_t it = 1; it <= options.max_iter; ++it) {
        double w_sum = 0.0;
        double wx_sum = 0.0;
        for (const double x : sample) {
            const double w = loss.weight((x - theta) / s);
            w_sum += w;
            wx_sum += x * w;
        }
        const double next = wx_sum / w_sum;
        if (!std::isfinite(next)) return RobustError::singular();
        if (atol >= std::fabs(next - theta)) return LocationFit{next, s, it};
        theta = next;
    }
    return RobustError::no_convergence(options.max_iter);
}

}  // namespace brimsel::location
