#pragma once
// The k-th order statistic under the IEEE 754 totalOrder: the element that
// would stand at 0-based index k after an ascending sort. totalOrder ties only
// identical bit patterns, so any selection method gives the sort's element.

#include <array>
#include <cstddef>
#include <span>

namespace brimsel_core::order {

// Leaves `values` partially ordered: everything before index k is not above
// the result, everything after it not below. k must be below values.size().
double select_kth(std::span<double> values, std::size_t k);

// The elements at ranks k - 1 and k, leaving `values` as they are; with
// `with_previous` false only rank k is sought and both entries hold it.
// k must be below values.size(), and above 0 when the previous rank is asked.
std::array<double, 2> select_adjacent(std::span<const double> values, std::size_t k, bool with_previous);

// The smallest element of `values` by totalOrder; `values` is not empty.
double min_by_total_order(std::span<const double> values);

// The largest element of `values` by totalOrder; `values` is not empty.
double max_by_total_order(std::span<const double> values);

}  // namespace brimsel_core::order
