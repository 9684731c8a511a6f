#pragma once
// Least trimmed squares by FAST-LTS: β minimising the sum of the h smallest
// squared residuals, searched by random exact fits improved by C-steps
// (least squares on the h rows with the smallest absolute residuals).

#include <cstdint>
#include <optional>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::regression::lts {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

struct LtsFit {
    // The h rows with the smallest |residual| under `coefficients`, ascending.
    std::vector<std::uint64_t> subset;
    Vector coefficients;
    Vector residuals;
    // Normalised MAD of all n residuals.
    double scale;
    double objective;
    // h
    std::uint64_t coverage;
    // (n − h + 1) / n
    double breakdown_point;
};

struct Lts {
    // Fraction of rows retained; absent: h = ⌈(n + p)/2⌉.
    std::optional<double> coverage;
    std::uint64_t n_subsamples;
    std::uint64_t seed;
    double tol;
    std::uint64_t max_iter;

    Result<LtsFit> fit(const Matrix& x, const Vector& y) const;
    Result<LtsFit> fit_from_seed(const Matrix& x, const Vector& y, std::uint64_t seed) const;
};

// Indices of the min(h, n) residuals of smallest magnitude, in increasing
// order of |r| under totalOrder (every NaN last); ties keep the lower index.
std::vector<std::uint64_t> h_smallest_abs(const Vector& r, std::uint64_t h);

}  // namespace brimsel::regression::lts
