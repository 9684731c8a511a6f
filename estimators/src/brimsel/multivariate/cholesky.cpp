/*
 * Factorises a symmetric positive definite matrix column by column. It then takes the
 * log-determinant from the factor's diagonal and the inverse by inverting the triangular factor.
 * log_det_of_factor and inverse_from_factor read a factor that cholesky_into has accepted.
 */
#include <brimsel/multivariate/cholesky.hpp>

#include <cmath>
#include <limits>

#include <brimsel_core/fault.hpp>

namespace brimsel::multivariate::linalg {

bool cholesky_into(const Matrix& s, Matrix& factor) {
    if (s.rows() != s.cols()) brimsel_core::fault("Cholesky factorisation of a non-square matrix");
    const Eigen::Index p = s.rows();
    factor.resize(p, p);
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (Eigen::Index j = 0; j < p; ++j) {
        double pivot = s(j, j);
        // Subtracts the squares of row j left of the diagonal; every earlier column is already
        // finished when column j starts.
        for (Eigen::Index k = 0; k < j; ++k) pivot -= factor(j, k) * factor(j, k);
        // The negated test also rejects a NaN pivot; a pivot that is zero, negative or infinite
        // means the matrix is not positive definite.
        if (!(pivot > 0.0 && pivot < kInf)) return false;
        const double diagonal = std::sqrt(pivot);
        factor(j, j) = diagonal;
        for (Eigen::Index i = j + 1; i < p; ++i) {
            double v = s(i, j);
            for (Eigen::Index k = 0; k < j; ++k) v -= factor(i, k) * factor(j, k);
            factor(i, j) = v / diagonal;
        }
    }
    return true;
}

double log_det_of_factor(const Matrix& factor) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < factor.rows(); ++i) sum += std::log(factor(i, i));
    // log det(L·Lᵀ) = 2·Σ ln L_ii; for example, a diagonal of 2 and 3 gives 2·ln 6.
    return 2.0 * sum;
}

void inverse_from_factor(const Matrix& factor, Matrix& work, Matrix& inverse) {
    const Eigen::Index p = factor.rows();
    work.resize(p, p);
    inverse.resize(p, p);
    // work = L⁻¹ (lower), by forward substitution column by column.
    for (Eigen::Index j = 0; j < p; ++j) {
        work(j, j) = 1.0 / factor(j, j);
        for (Eigen::Index i = j + 1; i < p; ++i) {
            double v = 0.0;
            for (Eigen::Index k = j; k < i; ++k) v += factor(i, k) * work(k, j);
            work(i, j) = -v / factor(i, i);
        }
    }
    // S⁻¹ = L⁻ᵀ·L⁻¹: the lower triangle, mirrored.
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index i = j; i < p; ++i) {
            double v = 0.0;
            // L⁻¹ is lower triangular, so entry (i, j) of L⁻ᵀ·L⁻¹ only needs k ≥ i when i ≥ j.
            for (Eigen::Index k = i; k < p; ++k) v += work(k, i) * work(k, j);
            inverse(i, j) = v;
            inverse(j, i) = v;
        }
    }
}

}  // namespace brimsel::multivariate::linalg
