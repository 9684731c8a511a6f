/*
 * Implements the shared dense algebra with plain index-order loops: column means and covariance,
 * centring, squared Mahalanobis forms through a reused scratch product, a Cholesky-based
 * log-determinant and inverse, and a symmetric eigendecomposition. The two Cholesky routines keep
 * the same order of steps: factor, reject a failed factorisation or a non-finite log-determinant
 * as Singular, and only then invert. Wrong shapes and empty data raise internal faults, while
 * numerical failures come back as Result errors.
 */
#include <brimsel/multivariate/linalg.hpp>

#include <cmath>
#include <utility>

#include <Eigen/Eigenvalues>

#include <brimsel_core/fault.hpp>
#include <brimsel/multivariate/cholesky.hpp>

namespace brimsel::multivariate::linalg {

using brimsel_core::RobustError;

MeanCovariance mean_covariance(const Matrix& x) {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    if (n == 0) brimsel_core::fault("non-empty data");
    Vector mean(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        double sum = 0.0;
        for (Eigen::Index i = 0; i < n; ++i) sum += x(i, j);
        mean(j) = sum / static_cast<double>(n);
    }
    const Matrix xc = center(x, mean);
    // One row gives the zero matrix rather than 0 / 0.
    const double divisor = n >= 2 ? static_cast<double>(n - 1) : 1.0;
    Matrix covariance(p, p);
    for (Eigen::Index l = 0; l < p; ++l) {
        for (Eigen::Index k = 0; k < p; ++k) {
            double sum = 0.0;
            // Both triangles come from the same products summed in the same row order, so
            // covariance(0, 1) and covariance(1, 0) are bit-for-bit equal.
            for (Eigen::Index i = 0; i < n; ++i) sum += xc(i, l) * xc(i, k);
            covariance(l, k) = sum / divisor;
        }
    }
    return {std::move(mean), std::move(covariance)};
}

Matrix center(const Matrix& x, const Vector& mu) {
    if (mu.size() < x.cols()) brimsel_core::fault("location shorter than the data: index out of range");
    Matrix out(x.rows(), x.cols());
    for (Eigen::Index j = 0; j < x.cols(); ++j)
        for (Eigen::Index i = 0; i < x.rows(); ++i) out(i, j) = x(i, j) - mu(j);
    return out;
}

Vector mahalanobis_sq(const Matrix& x, const Vector& mu, const Matrix& inverse) {
    const Eigen::Index p = x.cols();
    // Checked here because quadratic_form reads inverse(k, j) for every k, j < p and does no shape
    // check of its own.
    if (inverse.rows() != p || inverse.cols() != p)
        brimsel_core::fault("inverse scatter of the wrong order for the product");
    const Matrix xc = center(x, mu);
    Vector q(x.rows());
    Vector product(p);
    for (Eigen::Index i = 0; i < x.rows(); ++i) q(i) = quadratic_form(xc, i, inverse, product);
    return q;
}

double quadratic_form(const Matrix& xc, Eigen::Index i, const Matrix& inverse, Vector& product) {
    const Eigen::Index p = xc.cols();
    for (Eigen::Index j = 0; j < p; ++j) {
        double sum = 0.0;
        // product(j) is entry j of row · V, and the second loop dots that product with the row.
        // For example, row (1, 2) with V the identity gives product (1, 2) and a form of 5.
        for (Eigen::Index k = 0; k < p; ++k) sum += xc(i, k) * inverse(k, j);
        product(j) = sum;
    }
    double sum = 0.0;
    for (Eigen::Index j = 0; j < p; ++j) sum += xc(i, j) * product(j);
    return sum;
}

Result<double> spd_logdet(const Matrix& s) {
    Matrix factor;
    if (!cholesky_into(s, factor)) return RobustError::singular();
    const double log_det = log_det_of_factor(factor);
    // The log-determinant is checked separately from the pivots, and any non-finite value is
    // reported as Singular.
    if (!std::isfinite(log_det)) return RobustError::singular();
    return log_det;
}

Result<InverseLogDet> spd_inverse_logdet(const Matrix& s) {
    Matrix factor;
    if (!cholesky_into(s, factor)) return RobustError::singular();
    const double log_det = log_det_of_factor(factor);
    if (!std::isfinite(log_det)) return RobustError::singular();
    Matrix work;
    Matrix inverse;
    // The inverse is formed only after both checks pass, so a rejected matrix costs only the
    // factorisation.
    inverse_from_factor(factor, work, inverse);
    return InverseLogDet{std::move(inverse), log_det};
}

Result<SymmetricEigen> symmetric_eigen(const Matrix& s) {
    if (s.rows() != s.cols()) brimsel_core::fault("eigendecomposition of a non-square matrix");
    // The solver reads the lower triangle only.
    Eigen::SelfAdjointEigenSolver<Matrix> solver(s, Eigen::ComputeEigenvectors);
    // A failed solve maps to Singular, the same error that a failed Cholesky test gives.
    if (solver.info() != Eigen::Success) return RobustError::singular();
    return SymmetricEigen{solver.eigenvalues(), solver.eigenvectors()};
}

}  // namespace brimsel::multivariate::linalg
