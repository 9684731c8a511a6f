#pragma once
// The one median rule of the libraries: order by the IEEE 754 totalOrder and
// take the middle element, or (element m - 1 + element m) * 0.5 with
// m = n div 2 for an even count n.

#include <span>

namespace brimsel_core::order {

// Sorts `values` in place and returns their median. An empty sequence is an
// internal fault.
double median(std::span<double> values);

// The same value found by selection; `values` is not reordered. For
// callers that need the median and not the order.
double select_median(std::span<double> values);

// The median of a count whose two middle order statistics (equal for an odd
// count) are `below` and `above`.
inline double middle(double below, double above, bool odd) { return odd ? above : (below + above) * 0.5; }

}  // namespace brimsel_core::order
