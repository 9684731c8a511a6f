#pragma once
// MM-estimator: a high-breakdown S fit, then IRLS with a more efficient
// redescending loss started at the S coefficients with the S scale held fixed.
// It keeps the S breakdown point and takes the M-step loss's efficiency.

#include <cstdint>
#include <utility>

#include <brimsel/estimator/regression_fit.hpp>
#include <brimsel_core/linalg.hpp>
#include <brimsel/regression/irls.hpp>
#include <brimsel/regression/loss_weights.hpp>
#include <brimsel/regression/residuals.hpp>
#include <brimsel/regression/s_estimator.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::regression::mm_estimator {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

template <class LS, class LM>
struct MMEstimator {
    // Runs with its own seed field.
    s_estimator::SEstimator<LS> s_stage;
    LM m_loss;
    // tol and max_iter govern the M step only.
    double tol;
    std::uint64_t max_iter;

    Result<estimator::RegressionFit> fit(const Matrix& x, const Vector& y) const {
        BRIMSEL_TRY(estimator::RegressionFit s_fit, s_stage.fit_from_seed(x, y, s_stage.seed));
        const double s = s_fit.scale;
        Vector r = residuals(x, y, s_fit.coefficients);
        BRIMSEL_TRY(Vector beta, irls(x, y, m_loss, s, std::move(s_fit.coefficients), r, tol, max_iter));
        Vector w = loss_weights(m_loss, r, s);
        return estimator::RegressionFit(std::move(beta), std::move(r), std::move(w), estimator::own_loss(m_loss), s,
                                        s_fit.breakdown_point);
    }
};

}  // namespace brimsel::regression::mm_estimator
