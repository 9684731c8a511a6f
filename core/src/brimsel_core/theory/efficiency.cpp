/*
 * Takes a loss's Gaussian efficiency as one over its n-node quadrature asymptotic variance.
 */
#include <brimsel_core/theory/efficiency.hpp>

#include <brimsel_core/theory/variance.hpp>

namespace brimsel_core::theory {

double gaussian_efficiency(const rho::RhoFunction& loss, std::size_t n) { return 1.0 / asymptotic_variance(loss, n); }

}  // namespace brimsel_core::theory
