#pragma once
// Trimmed and Winsorized means: drop, or clamp to the nearest kept value, the
// k = floor(alpha * n) smallest and largest values.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <brimsel_core/result.hpp>

namespace brimsel::location {

// The shared first step: a copy sorted by totalOrder and the trim count k.
// Empty sample: InsufficientData(1, 0); alpha outside [0, 0.5) or NaN:
// InvalidTuning(alpha).
brimsel_core::Result<std::pair<std::vector<double>, std::uint64_t>> sort_and_trim_count(std::span<const double> sample,
                                                                                        double alpha);

brimsel_core::Result<double> trimmed_mean(std::span<const double> sample, double alpha);
brimsel_core::Result<double> winsorized_mean(std::span<const double> sample, double alpha);

}  // namespace brimsel::location
