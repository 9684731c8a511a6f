#include <brimsel/wls/weighted_least_squares.hpp>

#include <cmath>
#include <cstdint>

#include <Eigen/QR>

namespace brimsel::wls {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;

Result<Vector> weighted_least_squares(const Eigen::Ref<const Matrix>& x,
                                      const Eigen::Ref<const Vector>& y,
                                      const Eigen::Ref<const Vector>& w) {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    const auto count = [](Eigen::Index v) { return static_cast<std::uint64_t>(v); };

    if (y.size() != n) return RobustError::dimension_mismatch(count(n), count(y.size()));
    if (w.size() != n) return RobustError::dimension_mismatch(count(n), count(w.size()));
    if (p == 0) return RobustError::singular();
    if (n < p) return RobustError::insufficient_data(count(p), count(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const double wi = w[i];
        if (!std::isfinite(wi) || wi < 0.0) return RobustError::invalid_weight(wi);
    }

    Vector s(n);
    for (Eigen::Index i = 0; i < n; ++i) s[i] = std::sqrt(w[i]);
    Matrix a(n, p);
    for (Eigen::Index j = 0; j < p; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) a(i, j) = s[i] * x(i, j);
    }
    Vector b(n);
    for (Eigen::Index i = 0; i < n; ++i) b[i] = s[i] * y[i];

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

}  // namespace brimsel::wls
