#pragma once
// Symmetric positive-definite algebra shared by the multivariate estimators.
// Every matrix that is factorised is read from its lower triangle and
// diagonal only. Sums run in index order from zero, so results do not depend
// on the machine's kernels.

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::multivariate::linalg {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

struct MeanCovariance {
    Vector mean;
    // Divisor n − 1, or 1 for a single row (the zero matrix).
    Matrix covariance;
};

struct InverseLogDet {
    // Both triangles filled, exactly symmetric.
    Matrix inverse;
    double log_det;
};

struct SymmetricEigen {
    Vector values;
    // Column k is the unit eigenvector of values(k).
    Matrix vectors;
};

// A matrix without rows is an internal fault ("non-empty data").
MeanCovariance mean_covariance(const Matrix& x);

// x_ij − μ_j; μ may be longer than p (extra entries ignored), not shorter.
Matrix center(const Matrix& x, const Vector& mu);

// Row i: Σ_j (x_i − μ)_j · ((x − μ)·V)_ij, unclamped.
Vector mahalanobis_sq(const Matrix& x, const Vector& mu, const Matrix& inverse);

// The same form for row i of already centred data, the product taken as
// (row · V) · rowᵀ; `product` (length p) is scratch, so loops allocate nothing.
double quadratic_form(const Matrix& xc, Eigen::Index i, const Matrix& inverse, Vector& product);

// ln det S by Cholesky; Singular when a pivot is not a positive finite number
// or the result is not finite. A 0 × 0 matrix gives 0.
Result<double> spd_logdet(const Matrix& s);

// S⁻¹ from the same factor, computed only when the log-determinant passes.
Result<InverseLogDet> spd_inverse_logdet(const Matrix& s);

// Singular when the iteration does not converge.
Result<SymmetricEigen> symmetric_eigen(const Matrix& s);

}  // namespace brimsel::multivariate::linalg
