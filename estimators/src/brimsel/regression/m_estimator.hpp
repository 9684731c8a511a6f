#pragma once
// Regression M-estimator: IRLS from the least-squares start with the residual
// scale estimated once from the start's residuals. No protection against
// leverage points, hence a breakdown point of 0.

#include <cstdint>
#include <span>

#include <brimsel/estimator/regression_fit.hpp>
#include <brimsel_core/linalg.hpp>
#include <brimsel/regression/irls.hpp>
#include <brimsel/regression/loss_weights.hpp>
#include <brimsel/regression/residuals.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace brimsel::regression::m_estimator {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

template <class L, class S>
struct MEstimator {
    S scale;
    L loss;
    double tol;
    std::uint64_t max_iter;

    Result<estimator::RegressionFit> fit(const Matrix& x, const Vector& y) const {
        const Vector ones = Vector::Ones(x.rows());
        BRIMSEL_TRY(Vector beta, wls::weighted_least_squares(x, y, ones));
        Vector r = residuals(x, y, beta);
        BRIMSEL_TRY(const double s, scale.scale(std::span<const double>(r.data(), r.size())));
        BRIMSEL_TRY(beta, irls(x, y, loss, s, std::move(beta), r, tol, max_iter));
        Vector w = loss_weights(loss, r, s);
        return estimator::RegressionFit(std::move(beta), std::move(r), std::move(w), estimator::own_loss(loss), s, 0.0);
    }
};

}  // namespace brimsel::regression::m_estimator
