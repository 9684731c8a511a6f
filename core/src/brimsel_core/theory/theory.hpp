#pragma once
// Gaussian asymptotic theory of a loss.

#include <cstddef>

#include <brimsel_core/theory/quadrature.hpp>
#include <brimsel_core/theory/variance.hpp>
#include <brimsel_core/theory/efficiency.hpp>
#include <brimsel_core/theory/influence.hpp>

namespace brimsel_core::theory {

// The rule size every caller uses.
inline constexpr std::size_t kQuadratureNodes = 128;

}  // namespace brimsel_core::theory
