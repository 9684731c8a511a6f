#pragma once
// Gaussian asymptotic theory of a loss.

#include <cstddef>

#include "theory/quadrature.hpp"
#include "theory/variance.hpp"
#include "theory/efficiency.hpp"
#include "theory/influence.hpp"

namespace brimsel_core::theory {

// The rule size every caller uses.
inline constexpr std::size_t kQuadratureNodes = 128;

}  // namespace brimsel_core::theory
