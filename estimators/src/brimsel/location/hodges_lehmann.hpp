#pragma once
// Hodges-Lehmann estimate: the median of all Walsh averages (x_j + x_i) / 2,
// i <= j. Holds all n(n+1)/2 averages at once.

#include <span>

#include <brimsel_core/result.hpp>

namespace brimsel::location {

// Empty sample: InsufficientData(1, 0).
brimsel_core::Result<double> hodges_lehmann(std::span<const double> sample);

}  // namespace brimsel::location
