/*
 * Out-of-line wrappers that forward both median helpers declared for SScale to the order library.
 */
#include <brimsel_core/scale/s_scale.hpp>

#include <brimsel_core/order/median.hpp>

namespace brimsel_core::scale {

double median(std::span<double> values) { return order::median(values); }

double select_median(std::span<double> values) { return order::select_median(values); }

}  // namespace brimsel_core::scale
