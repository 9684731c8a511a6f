#pragma once
// The estimators' name for the one median rule, kept in the core library:
// sort by IEEE 754 totalOrder, take the middle element, or the mean of the two
// middle elements for an even count.

#include <brimsel_core/order/median.hpp>

namespace brimsel::util {

// `median` sorts in place; `select_median` gives the same value by selection.
// An empty sequence is an internal fault.
using brimsel_core::order::median;
using brimsel_core::order::select_median;

}  // namespace brimsel::util
