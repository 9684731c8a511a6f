/*
 * Computes robust distances for every row. The scatter is factored and inverted once, the squared
 * Mahalanobis form of each row is taken under that inverse, and then its square root.
 */
#include <brimsel/multivariate/distances.hpp>

#include <cmath>

#include <brimsel/multivariate/linalg.hpp>

namespace brimsel::multivariate {

Result<Vector> distances_from(const Matrix& x, const Vector& mu, const Matrix& scatter) {
    BRIMSEL_TRY(const linalg::InverseLogDet factored, linalg::spd_inverse_logdet(scatter));
    Vector d = linalg::mahalanobis_sq(x, mu, factored.inverse);
    for (Eigen::Index i = 0; i < d.size(); ++i) d(i) = std::sqrt(d(i));
    return d;
}

}  // namespace brimsel::multivariate
