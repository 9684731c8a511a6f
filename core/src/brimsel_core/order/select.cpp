#include <brimsel_core/order/select.hpp>

#include <algorithm>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

double select_kth(std::span<double> values, std::size_t k) {
    if (k >= values.size()) fault("order statistic beyond the end of the sequence: index out of range");
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, values.end(), TotalOrderLess{});
    return *kth;
}

double min_by_total_order(std::span<const double> values) {
    return *std::min_element(values.begin(), values.end(), TotalOrderLess{});
}

double max_by_total_order(std::span<const double> values) {
    return *std::max_element(values.begin(), values.end(), TotalOrderLess{});
}

}  // namespace brimsel_core::order
