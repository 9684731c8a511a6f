#pragma once
// Gaussian asymptotic variance of an M-estimator with loss rho:
// E[psi(Z)^2] / E[psi'(Z)]^2, with E[psi'(Z)] taken by Stein's identity as
// E[Z psi(Z)] so that losses with a discontinuous psi (L1) need no special
// case. Expectations use an n-point Gauss-Hermite rule.

#include <cstddef>

#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::theory {

double expect_psi_prime(const rho::RhoFunction& loss, std::size_t n);
double asymptotic_variance(const rho::RhoFunction& loss, std::size_t n);

}  // namespace brimsel_core::theory
