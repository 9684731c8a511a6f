#pragma once

#include <cstdint>
#include <vector>

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate::mcd {

// The rows of the min(h, n) smallest squared distances, in ascending row
// order. Ranked by totalOrder with ties to the lower row, so a positive NaN
// ranks after +inf and a negative NaN before −inf.
std::vector<std::uint64_t> h_smallest(const brimsel_core::Vector& d2, std::uint64_t h);

}  // namespace brimsel::multivariate::mcd
