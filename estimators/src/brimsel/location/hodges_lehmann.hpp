#pragma once
// Hodges-Lehmann estimate: the median of all Walsh averages (x_j + x_i) / 2,
// i <= j, found without forming them: by selection in their sorted matrix for
// a finite sample (O(n log n), O(n) memory), and by bounded-memory passes over
// the pairs when infinities or NaN take part.

#include <span>

#include <brimsel_core/result.hpp>

namespace brimsel::location {

// Empty sample: InsufficientData(1, 0).
brimsel_core::Result<double> hodges_lehmann(std::span<const double> sample);

}  // namespace brimsel::location
