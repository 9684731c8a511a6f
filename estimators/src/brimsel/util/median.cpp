/*
 * Sorts the span in place by total order and returns its middle value, or half the sum of the two
 * middle values when the count is even; empty input faults.
 */
#include <brimsel/util/median.hpp>

#include <algorithm>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel::util {

double median(std::span<double> values) {
    const std::size_t n = values.size();
    if (n == 0) brimsel_core::fault("median of an empty sequence: index out of range");
    std::sort(values.begin(), values.end(), brimsel_core::TotalOrderLess{});
    const std::size_t m = n / 2;
    if (n % 2 == 1) return values[m];
    return (values[m - 1] + values[m]) * 0.5;
}

}  // namespace brimsel::util
