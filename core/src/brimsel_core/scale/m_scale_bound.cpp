#include <brimsel_core/scale/m_scale_bound.hpp>

#include <cmath>
#include <cstddef>

#include <brimsel_core/scale/rho_sum.hpp>

namespace brimsel_core::scale {

// Why the test below is a proof. Write u = 2^-53, top = the computed c²/6,
// and m(s) = (1/n) Σ ρ(xᵢ/s) evaluated exactly (ρ with that top), which never
// increases with s since ρ never decreases with |r|. The computed mean
// m̂(s) = fl(rho_sum / n) is within A = top·(1.02 n + 40)·u of m(s) for every
// s: each computed ρ is within 32u·top of the exact one (the only
// cancellation, 1 − t³, is bounded in absolute terms because t ≤ 1, and a
// residual misplaced across |r| = c lands within a few u·top of ρ(c) = top),
// the in-order sum of n terms in [0, top] adds at most 1.01·n·u·top per
// term's mean, and the division by n one more u.
//
// The start s₀ = 1.482602218505602·MAD is 0 (the computation fails) or
// normal when every nonzero |xᵢ| is at least 2^-900: the median is then a
// multiple of 2^-953, so is every deviation, and the MAD is 0 or at least
// 2^-954 (infinite or NaN starts fail too).
// Let L ≥ bound·(1 + 3 tol)(1 + 4u) be a double with
// m(L) ≥ δ(1 + M), M = 3 tol + 4A/δ + 64u.
//  (a) From a normal sₖ < L: m(sₖ) ≥ m(L), so m̂(sₖ) ≥ δ(1 + M) − A and,
//      after the rounding of the division, root and product,
//      sₖ₊₁ ≥ sₖ(1 + tol + 17u) > sₖ(1 + tol(1 + 3u)) + 2^-1074 (as
//      √(1 + y) ≥ 1 + y/3 for y ≤ 3): the convergence test fails there, and
//      sₖ₊₁ > sₖ stays normal.
//  (b) From sₖ ≥ L: m̂(sₖ) is 0 (the next scale is 0 and the computation
//      fails) or at least top·2^-54/n, as each nonzero computed ρ is at least
//      top·2^-53; with n < 2^40 and δ ≤ top, sₖ₊₁ ≥ L·2^-48 > 2^-1022 is
//      normal.
//  (c) So every iterate is normal, and the test passes only from some
//      sₖ ≥ L, returning sₖ₊₁ ≥ sₖ(1 − tol(1 + 3u)) − 2^-1074 ≥ bound.
// The guards keep every quantity normal and tol small enough for (a) and
// (c); outside them nothing is claimed.
bool m_scale_at_least(const rho::TukeyBiweight& loss, std::span<const double> data, double delta, double tol,
                      double bound) {
    constexpr double u = 0x1p-53;
    const std::size_t n = data.size();
    const double c = loss.c;
    const double top = (c * c) / 6.0;
    const bool guarded = n > 0 && n < (std::size_t{1} << 40) && tol >= 0.0 && tol <= 0.1 && top >= 0x1p-900 &&
                         top <= 0x1p900 && delta >= 0x1p-900 && delta <= top && bound >= 0x1p-500 && bound <= 0x1p500;
    if (!guarded) return false;
    bool coarse = true;
    for (const double v : data) coarse &= v == 0.0 || !(std::fabs(v) < 0x1p-900);
    if (!coarse) return false;
    const double count = static_cast<double>(n);
    // Each bound is rounded up by a factor that covers the few roundings of
    // its own computation.
    const double a = top * ((1.02 * count + 40.0) * u) * (1.0 + 16.0 * u);
    const double margin = (3.0 * tol + 4.0 * (a / delta) + 64.0 * u) * (1.0 + 16.0 * u);
    const double level = (delta * (1.0 + margin) + a) * (1.0 + 16.0 * u);
    const double l = bound * (1.0 + 3.0 * tol) * (1.0 + 8.0 * u);
    return rho_sum(loss, data, l) / count >= level;
}

}  // namespace brimsel_core::scale
