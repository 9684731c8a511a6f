/*
 * Copies the sample, finds its median by selection, and overwrites each copy with its distance
 * from that median. The median of those distances, times the stored factor, is the scale, and a
 * result is_positive rejects fails as degenerate.
 */
#include <brimsel_core/scale/mad.hpp>

#include <cmath>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/order/median.hpp>

namespace brimsel_core::scale {

Result<double> Mad::scale(std::span<const double> data) const {
    if (data.empty()) return RobustError::insufficient_data(1, 0);
    std::vector<double> work(data.begin(), data.end());
    const double centre = order::select_median(work);
    for (double& v : work) v = std::fabs(v - centre);
    const double result = order::select_median(work) * consistency;
    if (!is_positive(result)) return RobustError::degenerate_scale();
    return result;
}

}  // namespace brimsel_core::scale
