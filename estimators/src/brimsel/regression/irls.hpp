#pragma once
// Iteratively reweighted least squares at a fixed residual scale: the
// reweighting loop shared by the M-estimator and the M step of the
// MM-estimator.

#include <cmath>
#include <cstdint>
#include <utility>

#include <brimsel_core/linalg.hpp>
#include <brimsel/regression/residuals.hpp>
#include <brimsel/regression/loss_weights.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace brimsel::regression {

// Starts from β with its residuals r and iterates w = weight(r / s),
// β′ = WLS(x, y, w) until ‖β′ − β‖ / (‖β′‖ + 1e-12) ≤ tol. On success β and r
// hold the converged coefficients and their residuals. The 1e-12 keeps the
// relative change finite when the coefficients converge to zero.
template <class L>
brimsel_core::Result<brimsel_core::Vector> irls(const brimsel_core::Matrix& x, const brimsel_core::Vector& y,
                                                const L& loss, double s, brimsel_core::Vector beta,
                                                brimsel_core::Vector& r, double tol, std::uint64_t max_iter) {
    using brimsel_core::RobustError;
    using brimsel_core::Vector;
    if (max_iter == 0) return RobustError::no_convergence(0);
    const Eigen::Index n = x.rows();
    Vector w(n);
    Vector change(beta.size());
    for (std::uint64_t k = 1;; ++k) {
        loss_weights_into(loss, r, s, w);
        BRIMSEL_TRY(Vector next, wls::weighted_least_squares(x, y, w));
        change = next - beta;
        const double rel = std::sqrt(change.dot(change)) / (std::sqrt(next.dot(next)) + 1e-12);
        beta = std::move(next);
        residuals_into(x, y, beta, r);
        // A NaN rel never converges.
        if (tol >= rel) return beta;
        if (k == max_iter) return RobustError::no_convergence(max_iter);
    }
}

}  // namespace brimsel::regression
