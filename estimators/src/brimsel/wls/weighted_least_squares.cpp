#include <brimsel/wls/weighted_least_squares.hpp>

#include <cmath>
#include <cstdint>

#include <Eigen/QR>

namespace brimsel::wls {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;

namespace {

std::uint64_t count(Eigen::Index v) { return static_cast<std::uint64_t>(v); }

// Factorises the scaled design a (n × p, n ≥ p ≥ 1) in place, tests its rank
// and solves for the scaled response b, which it overwrites.
Result<Vector> solve_scaled(Matrix& a, Vector& b) {
    const Eigen::Index n = a.rows();
    const Eigen::Index p = a.cols();
    // Eigen pivots on the largest remaining column norm (first on ties). Its
    // own pivot-count heuristic (nonzeroPivots) would truncate the solve, so
    // the solve below is done by hand on the full factorisation.
    Eigen::ColPivHouseholderQR<Eigen::Ref<Matrix>> qr(a);
    const auto& r = qr.matrixQR();

    double m = 0.0;
    for (Eigen::Index j = 0; j < p; ++j) {
        const double d = std::fabs(r(j, j));
        if (d > m) m = d;  // NaN never compares greater, so it is skipped
    }
    const double tau = (static_cast<double>(n) * m) * 2.220446049250313e-16;
    for (Eigen::Index j = 0; j < p; ++j) {
        if (!(std::fabs(r(j, j)) > tau)) return RobustError::singular();
    }

    b.applyOnTheLeft(qr.householderQ().adjoint());
    r.topLeftCorner(p, p).template triangularView<Eigen::Upper>().solveInPlace(b.head(p));
    Vector beta(p);
    const auto& perm = qr.colsPermutation().indices();
    for (Eigen::Index i = 0; i < p; ++i) beta[perm[i]] = b[i];
    return beta;
}

}  // namespace

Result<Vector> weighted_least_squares(const Eigen::Ref<const Matrix>& x, const Eigen::Ref<const Vector>& y,
                                      const Eigen::Ref<const Vector>& w) {
    WlsWorkspace work;
    return weighted_least_squares(x, y, w, work);
}

Result<Vector> weighted_least_squares(const Eigen::Ref<const Matrix>& x, const Eigen::Ref<const Vector>& y,
                                      const Eigen::Ref<const Vector>& w, WlsWorkspace& work) {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();

    if (y.size() != n) return RobustError::dimension_mismatch(count(n), count(y.size()));
    if (w.size() != n) return RobustError::dimension_mismatch(count(n), count(w.size()));
    if (p == 0) return RobustError::singular();
    if (n < p) return RobustError::insufficient_data(count(p), count(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const double wi = w[i];
        if (!std::isfinite(wi) || wi < 0.0) return RobustError::invalid_weight(wi);
    }

    Vector& s = work.roots;
    Matrix& a = work.scaled_x;
    Vector& b = work.scaled_y;
    s.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) s[i] = std::sqrt(w[i]);
    a.resize(n, p);
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) a(i, j) = s[i] * x(i, j);
    }
    b.resize(n);
    for (Eigen::Index i = 0; i < n; ++i) b[i] = s[i] * y[i];
    return solve_scaled(a, b);
}

Result<Vector> unit_weight_least_squares(const Matrix& x, const Vector& y, std::span<const std::uint64_t> rows,
                                         WlsWorkspace& work) {
    const auto n = static_cast<Eigen::Index>(rows.size());
    const Eigen::Index p = x.cols();
    if (p == 0) return RobustError::singular();
    if (n < p) return RobustError::insufficient_data(count(p), count(n));

    // √1 = 1 exactly; the products stay, as in the weighted copy, so that the
    // copied values are the same bits (a signalling NaN comes out quiet). Read
    // through a volatile so that the compiler cannot drop them.
    static volatile const double unit_root = 1.0;
    const double one = unit_root;
    Matrix& a = work.scaled_x;
    Vector& b = work.scaled_y;
    a.resize(n, p);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double* column = x.col(j).data();
        double* out = a.col(j).data();
        for (Eigen::Index k = 0; k < n; ++k) out[k] = one * column[rows[static_cast<std::size_t>(k)]];
    }
    b.resize(n);
    for (Eigen::Index k = 0; k < n; ++k) b[k] = one * y[static_cast<Eigen::Index>(rows[static_cast<std::size_t>(k)])];
    return solve_scaled(a, b);
}

}  // namespace brimsel::wls
