#pragma once
// Hodges-Lehmann estimate: the median of all Walsh averages (x_j + x_i) / 2,
// i <= j, found by selection in the sorted matrix of the finite values'
// averages without forming it (O(n log n) time, O(n) memory); the averages
// with an infinity or a NaN take a few values whose counts are known.

#include <span>

#include <brimsel_core/result.hpp>

namespace brimsel::location {

// Empty sample: InsufficientData(1, 0).
brimsel_core::Result<double> hodges_lehmann(std::span<const double> sample);

}  // namespace brimsel::location
