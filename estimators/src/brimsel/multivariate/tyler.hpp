#pragma once
// Tyler's distribution-free M-estimator of shape about a fixed centre: the
// unit-determinant fixed point of V ∝ Σ z zᵀ / (zᵀ V⁻¹ z).

#include <cstdint>
#include <optional>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::multivariate::tyler {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

struct TylerFit {
    // The centre used.
    Vector location;
    // Symmetric positive definite, determinant 1 up to rounding.
    Matrix shape;
    // √(zᵀ V⁻¹ z) of every row; they rank but are not chi-square calibrated.
    Vector distances;
};

struct Tyler {
    // Absent: the coordinatewise median of the data.
    std::optional<Vector> location;
    // On the relative change of the shape.
    double tol;
    std::uint64_t max_iter;

    Result<TylerFit> fit(const Matrix& x) const;
};

// The settings with their centre replaced; its length is checked by fit.
Tyler location(Tyler settings, Vector centre);

// distances_i > √χ²_{p, quantile}, p the order of the shape.
std::vector<bool> outliers_assuming_chi2_radial(const TylerFit& fit, double quantile);

}  // namespace brimsel::multivariate::tyler
