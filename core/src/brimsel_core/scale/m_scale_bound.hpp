#pragma once
// A cheap proof that an M-scale computation cannot end below a given bound,
// so that a search that only keeps the smallest scales can skip the full
// iteration of a candidate that cannot be kept. Only a proof counts: wherever
// one is not at hand the answer is false, and the caller computes the scale.

#include <span>

#include <brimsel_core/rho/tukey.hpp>

namespace brimsel_core::scale {

// Any loss: nothing is proven.
template <class L>
bool m_scale_at_least(const L&, std::span<const double>, double, double, double) {
    return false;
}

// The biweight. True only when SScale's computation over `data` with this
// delta and tol either fails or returns a value of at least `bound`. One pass
// of ρ at a level a little above the bound decides it; the starting MAD is
// not needed.
bool m_scale_at_least(const rho::TukeyBiweight& loss, std::span<const double> data, double delta, double tol,
                      double bound);

}  // namespace brimsel_core::scale
