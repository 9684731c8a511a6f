#pragma once

#include <cstdint>

namespace brimsel::multivariate::correction {

// Normal-model consistency factor of a covariance from the fraction q of rows
// with the smallest distances in p variables:
// q / P(χ²_{p+2} ≤ χ²_{p, q}); 1 when q ≥ 1 or that probability is not > 0.
double consistency_factor(double q, std::uint64_t p);

}  // namespace brimsel::multivariate::correction
