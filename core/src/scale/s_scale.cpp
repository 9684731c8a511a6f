/*
 * Median that sorts the caller's span in place under totalOrder, so NaNs sit at the ends. An even
 * count averages the two middle values.
 */
#include "scale/s_scale.hpp"

#include <algorithm>

#include "fault.hpp"
#include "total_order.hpp"

namespace brimsel_core::scale {

double median(std::span<double> values) {
    if (values.empty()) fault("median of an empty sequence");
    std::sort(values.begin(), values.end(), TotalOrderLess{});
    const std::size_t m = values.size() / 2;
    if (values.size() % 2 == 1) return values[m];
    return (values[m - 1] + values[m]) * 0.5;
}

}  // namespace brimsel_core::scale
