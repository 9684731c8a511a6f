#pragma once
// The one median rule of the estimators: sort by IEEE 754 totalOrder, take the
// middle element, or the mean of the two middle elements for an even count.

#include <span>

namespace brimsel::util {

// Sorts `values` in place. An empty sequence is an internal fault.
double median(std::span<double> values);

}  // namespace brimsel::util
