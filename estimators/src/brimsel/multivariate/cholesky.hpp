#pragma once
// The Cholesky steps behind spd_logdet and spd_inverse_logdet, writing into
// caller-owned matrices so that hot loops can reuse their storage. Matrices
// keep their storage when they already have the right shape.

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate::linalg {

using brimsel_core::Matrix;

// The lower factor L of s = L·Lᵀ, reading the lower triangle of s; the strict
// upper triangle of `factor` is left unspecified. False as soon as a pivot is
// not a positive finite number. A non-square s is an internal fault.
bool cholesky_into(const Matrix& s, Matrix& factor);

// 2 · Σ ln L_ii, the logarithms added in index order; may be ±inf or NaN.
double log_det_of_factor(const Matrix& factor);

// (L·Lᵀ)⁻¹ with both triangles filled; `work` holds L⁻¹.
void inverse_from_factor(const Matrix& factor, Matrix& work, Matrix& inverse);

}  // namespace brimsel::multivariate::linalg
