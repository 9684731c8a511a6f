/*
 * Sums squares of elements, or of elementwise differences, with plain loops so the order of
 * additions is fixed: index order for vectors, row by row for matrices.
 */
#include <brimsel/multivariate/squared_norm.hpp>

namespace brimsel::multivariate {

double squared_norm(const brimsel_core::Vector& v) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < v.size(); ++i) sum += v(i) * v(i);
    return sum;
}

double squared_norm(const brimsel_core::Matrix& m) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j) sum += m(i, j) * m(i, j);
    return sum;
}

// Only a's size is read, so b must be at least as long as a.
double squared_distance(const brimsel_core::Vector& a, const brimsel_core::Vector& b) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < a.size(); ++i) {
        const double d = a(i) - b(i);
        sum += d * d;
    }
    return sum;
}

// Only a's shape is read, so b needs at least a's rows and columns.
double squared_distance(const brimsel_core::Matrix& a, const brimsel_core::Matrix& b) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < a.rows(); ++i) {
        for (Eigen::Index j = 0; j < a.cols(); ++j) {
            const double d = a(i, j) - b(i, j);
            sum += d * d;
        }
    }
    return sum;
}

}  // namespace brimsel::multivariate
