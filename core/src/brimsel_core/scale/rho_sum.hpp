#pragma once
// Σ ρ(xᵢ / s) over a sample in index order, summed from −0.0: the one pass
// per iteration of the M-scale. The order of the additions fixes the last bits
// of the M-scale, so the sum stays one chain; what is made fast is the work
// feeding it. For the biweight the divisions and ρ run in vector lanes
// (IEEE division and multiplication give the same bits in a lane as in scalar
// code), picked at run time for the widest unit the processor has.

#include <cstddef>
#include <span>

#include <brimsel_core/rho/tukey.hpp>
#include <brimsel_core/rho/visit_loss.hpp>

namespace brimsel_core::scale {

// Any loss: ρ as the loss defines it, element by element.
template <class L>
double rho_sum(const L& loss, std::span<const double> x, double s) {
    double sum = -0.0;
    for (const double v : x) sum += loss.rho(v / s);
    return sum;
}

// The biweight: c²/6 (1 − t³) with u = (xᵢ/s)/c, t = 1 − u² inside
// |xᵢ/s| ≤ c, c²/6 beyond (and for NaN); the same operations in the same
// grouping as TukeyBiweight::rho.
double tukey_rho_sum(double c, std::span<const double> x, double s);

namespace detail {
// The two builds of the biweight pass, open to tests; the AVX2 one only where
// has_avx2().
double tukey_rho_sum_baseline(double c, std::span<const double> x, double s);
double tukey_rho_sum_avx2(double c, std::span<const double> x, double s);
bool has_avx2();
}  // namespace detail

inline double rho_sum(const rho::TukeyBiweight& loss, std::span<const double> x, double s) {
    return tukey_rho_sum(loss.c, x, s);
}

// A closed sum of losses (one exposing visit) picks its alternative once per
// pass, not once per element.
template <rho::ClosedLossSum L>
double rho_sum(const L& loss, std::span<const double> x, double s) {
    return loss.visit([&](const auto& held) { return rho_sum(held, x, s); });
}

}  // namespace brimsel_core::scale
