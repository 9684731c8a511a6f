#pragma once
// Distances, cut-offs, flags and the classical estimate as plain functions.

#include <cstdint>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/multivariate/linalg.hpp>

namespace brimsel::multivariate::mahalanobis {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

// √χ²_{p, quantile}.
double distance_cutoff(std::uint64_t p, double quantile);

// distances_i > distance_cutoff(p, quantile), the cut-off computed once.
std::vector<bool> outlier_flags(const Vector& distances, std::uint64_t p, double quantile);

// Column means and covariance (divisor n − 1, 1 for one row);
// InsufficientData(1, 0) for a matrix without rows.
Result<linalg::MeanCovariance> classical_covariance(const Matrix& x);

// Checks in order: location length, scatter rows, scatter columns against the
// p columns of x (DimensionMismatch(p, got)); then the distances, or Singular.
Result<Vector> mahalanobis_distances(const Matrix& x, const Vector& location, const Matrix& scatter);

}  // namespace brimsel::multivariate::mahalanobis
