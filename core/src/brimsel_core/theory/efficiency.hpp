#pragma once
// Gaussian efficiency relative to least squares: 1 / asymptotic variance.

#include <cstddef>

#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::theory {

double gaussian_efficiency(const rho::RhoFunction& loss, std::size_t n);

}  // namespace brimsel_core::theory
