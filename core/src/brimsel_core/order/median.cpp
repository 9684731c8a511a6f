/*
 * Computes the median either by sorting in place or by selecting the middle order statistics; both
 * end in middle, so they agree, and an empty input faults. For example, n = 4 gives m = 2 and
 * averages elements 1 and 2, while n = 5 returns element 2.
 */
#include <brimsel_core/order/median.hpp>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/order/select.hpp>
#include <brimsel_core/order/sort.hpp>

namespace brimsel_core::order {

double median(std::span<double> values) {
    const std::size_t n = values.size();
    if (n == 0) fault("median of an empty sequence: index out of range");
    sort_by_total_order(values);
    const std::size_t m = n / 2;
    return middle(n % 2 == 1 ? values[m] : values[m - 1], values[m], n % 2 == 1);
}

double select_median(std::span<double> values) {
    const std::size_t n = values.size();
    if (n == 0) fault("median of an empty sequence: index out of range");
    const std::size_t m = n / 2;
    const bool odd = n % 2 == 1;
    const auto [below, above] = select_adjacent(values, m, !odd);
    return middle(below, above, odd);
}

}  // namespace brimsel_core::order
