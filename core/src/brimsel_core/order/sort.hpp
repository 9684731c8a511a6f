#pragma once
// Ascending sort by the IEEE 754 totalOrder (-NaN < -inf < ... < -0 < +0 <
// ... < +inf < +NaN). Long sequences go through a radix sort of the order
// keys, several times faster than a comparison sort; the order is the same.

#include <span>

namespace brimsel_core::order {

void sort_by_total_order(std::span<double> values);

}  // namespace brimsel_core::order
