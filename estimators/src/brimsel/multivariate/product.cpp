/*
 * Multiplies matrices with plain triple loops. Each entry is summed over k from 0 upward in a
 * fresh double, so the rounding follows from the inputs alone. Mismatched shapes go to fault
 * instead of returning.
 */
#include <brimsel/multivariate/product.hpp>

#include <brimsel_core/fault.hpp>

namespace brimsel::multivariate::linalg {

using brimsel_core::Matrix;
using brimsel_core::Vector;

Matrix product(const Matrix& a, const Matrix& b) {
    // a is r×m and b is m×c, giving an r×c result; a 2×3 times a 3×4 gives 2×4.
    if (a.cols() != b.rows()) brimsel_core::fault("matrix product of mismatched shapes");
    Matrix out(a.rows(), b.cols());
    for (Eigen::Index j = 0; j < b.cols(); ++j) {
        for (Eigen::Index i = 0; i < a.rows(); ++i) {
            double sum = 0.0;
            for (Eigen::Index k = 0; k < a.cols(); ++k) sum += a(i, k) * b(k, j);
            out(i, j) = sum;
        }
    }
    return out;
}

Matrix product_transposed(const Matrix& a, const Matrix& b) {
    if (a.cols() != b.cols()) brimsel_core::fault("matrix product of mismatched shapes");
    Matrix out(a.rows(), b.rows());
    for (Eigen::Index j = 0; j < b.rows(); ++j) {
        for (Eigen::Index i = 0; i < a.rows(); ++i) {
            double sum = 0.0;
            // Reading b by row j uses bᵀ without forming a transposed copy.
            for (Eigen::Index k = 0; k < a.cols(); ++k) sum += a(i, k) * b(j, k);
            out(i, j) = sum;
        }
    }
    return out;
}

Vector product(const Matrix& a, const Vector& v) {
    if (a.cols() != v.size()) brimsel_core::fault("matrix-vector product of mismatched shapes");
    Vector out(a.rows());
    for (Eigen::Index i = 0; i < a.rows(); ++i) {
        double sum = 0.0;
        // Same summation order as the matrix products, one row of a at a time.
        for (Eigen::Index k = 0; k < a.cols(); ++k) sum += a(i, k) * v(k);
        out(i) = sum;
    }
    return out;
}

}  // namespace brimsel::multivariate::linalg
