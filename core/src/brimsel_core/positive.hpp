#pragma once

#include <cmath>

namespace brimsel_core {

// The library's test for values that must be positive (tuning constants,
// scales, weight sums): finite and greater than zero. Positive subnormals
// pass; ±0, negatives, ±inf and NaN fail.
constexpr bool is_positive(double value) noexcept { return value > 0.0 && value < HUGE_VAL; }

}  // namespace brimsel_core
