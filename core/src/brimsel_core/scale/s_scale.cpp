#include <brimsel_core/scale/s_scale.hpp>

#include <algorithm>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::scale {

double median(std::span<double> values) {
    if (values.empty()) fault("median of an empty sequence");
    std::sort(values.begin(), values.end(), TotalOrderLess{});
    const std::size_t m = values.size() / 2;
    if (values.size() % 2 == 1) return values[m];
    return (values[m - 1] + values[m]) * 0.5;
}

double select_median(std::span<double> values) {
    if (values.empty()) fault("median of an empty sequence");
    // totalOrder ties only identical bit patterns, so the selected elements
    // are exactly those a full sort would put in the middle.
    const std::size_t m = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(m), values.end(),
                     TotalOrderLess{});
    if (values.size() % 2 == 1) return values[m];
    const double below = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(m),
                                            TotalOrderLess{});
    return (below + values[m]) * 0.5;
}

}  // namespace brimsel_core::scale
