#pragma once
// FAST-MCD: the h rows whose covariance has the smallest determinant, searched
// from seeded random starts improved by concentration steps on all n rows,
// then corrected for consistency and, by default, hard-reweighted.

#include <cstdint>
#include <optional>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/multivariate/mcd_fit.hpp>

namespace brimsel::multivariate::mcd {

using brimsel_core::Matrix;
using brimsel_core::Result;

struct Mcd {
    // Fraction α of rows in the subset, 0.5 < α ≤ 1; absent: h = ⌊(n + p + 1)/2⌋.
    std::optional<double> coverage;
    // Random starts.
    std::uint64_t n_subsamples;
    // Chi-square probability of the reweighting cut-off.
    double reweight_quantile;
    std::uint64_t seed;
    // Carried, not used: refinement stops when the subset repeats.
    double tol;
    // Refinement rounds per candidate; 0 counts as 1.
    std::uint64_t max_iter;
    bool reweight;

    Result<McdFit> fit(const Matrix& x) const;
    Result<McdFit> fit_from_seed(const Matrix& x, std::uint64_t seed) const;
};

}  // namespace brimsel::multivariate::mcd
