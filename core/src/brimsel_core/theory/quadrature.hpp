#pragma once
// Gauss-Hermite quadrature for the standard normal density (Golub-Welsch):
// sum_i weights[i] f(nodes[i]) approximates E[f(Z)], exactly for polynomials
// of degree up to 2n - 1.

#include <cstddef>
#include <vector>

namespace brimsel_core::theory {

// The rule size every caller of the theory functions uses.
inline constexpr std::size_t kQuadratureNodes = 128;

struct GaussHermiteRule {
    std::vector<double> nodes;    // ascending
    std::vector<double> weights;  // positive, summing to 1 up to rounding
};

// n >= 1; n = 0 is an internal fault.
GaussHermiteRule gauss_hermite(std::size_t n);

// The same rule, computed once per process for each n and kept: the theory
// functions evaluate it on every call, and the QL sweeps cost far more than
// the sums they feed. Safe to call from any thread.
const GaussHermiteRule& cached_gauss_hermite(std::size_t n);

}  // namespace brimsel_core::theory
