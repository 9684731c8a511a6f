#pragma once
// S-estimator by FAST-S: the coefficients minimising the M-scale of the
// residuals of a bounded loss, searched by random exact fits concentrated by
// reweighted least squares at the M-scale of the current residuals. With
// δ = b·sup ρ the breakdown point is min(b, 1 − b).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include <brimsel/estimator/regression_fit.hpp>
#include <brimsel_core/linalg.hpp>
#include <brimsel/regression/loss_weights.hpp>
#include <brimsel_core/positive.hpp>
#include <brimsel/regression/residuals.hpp>
#include <brimsel/regression/subsample.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/scale/s_scale.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace brimsel::regression::s_estimator {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;

namespace detail {

// The objective and concentration step of one S fit, sharing their buffers.
// The engine always steps from the coefficients whose objective it has just
// evaluated, so the step reuses those residuals and that M-scale instead of
// computing them a second time; any other β is computed afresh.
template <class L>
class SSearch {
public:
    SSearch(const Matrix& x, const Vector& y, const brimsel_core::scale::SScale<L>& mscale, const L& loss)
        : x_(x), y_(y), mscale_(mscale), loss_(loss), residuals_(x.rows()), weights_(x.rows()) {}

    // M-scale of the raw (uncentred) residuals.
    Result<double> objective(const Vector& beta) {
        residuals_into(x_, y_, beta, residuals_);
        auto s = scale_of_residuals();
        remember(beta, s);
        return s;
    }

    // Re-estimates the M-scale at β, reweights and refits.
    Result<Vector> step(const Vector& beta) {
        if (!is_last(beta)) {
            residuals_into(x_, y_, beta, residuals_);
            remember(beta, scale_of_residuals());
        }
        if (!last_scale_.ok()) return last_scale_.error();
        const double s = *last_scale_;
        loss_weights_into(loss_, residuals_, s, weights_);
        return wls::weighted_least_squares(x_, y_, weights_, fit_);
    }

    // True only when the M-scale at β is sure to fail or to be at least
    // `bound`. Leaves no β to reuse.
    bool at_least(const Vector& beta, double bound) {
        residuals_into(x_, y_, beta, residuals_);
        has_last_ = false;
        return mscale_.at_least(std::span<const double>(residuals_.data(), residuals_.size()), bound);
    }

private:
    Result<double> scale_of_residuals() const {
        return mscale_.scale(std::span<const double>(residuals_.data(), residuals_.size()));
    }

    void remember(const Vector& beta, Result<double> s) {
        last_beta_ = beta;
        last_scale_ = s;
        has_last_ = true;
    }

    // Bitwise, so that a cache hit reproduces the residuals exactly.
    bool is_last(const Vector& beta) const { return has_last_ && same_bits(beta, last_beta_); }

    const Matrix& x_;
    const Vector& y_;
    const brimsel_core::scale::SScale<L>& mscale_;
    const L& loss_;
    Vector residuals_;
    Vector weights_;
    wls::WlsWorkspace fit_;
    Vector last_beta_;
    Result<double> last_scale_{RobustError::degenerate_scale()};
    bool has_last_ = false;
};

}  // namespace detail

template <class L>
struct SEstimator {
    L loss;
    // Level of the M-scale in ρ's own units; 0 < δ < sup ρ.
    double delta;
    std::uint64_t n_subsamples;
    // Seed of the S stage of an MM fit; fit_from_seed takes its own.
    std::uint64_t seed;
    // Shared by every concentration and every M-scale computation.
    double tol;
    std::uint64_t max_iter;

    Result<estimator::RegressionFit> fit_from_seed(const Matrix& x, const Vector& y, std::uint64_t seed) const {
        const std::optional<double> sup = loss.rho_sup();
        if (!sup) return RobustError::unbounded_rho();
        if (!brimsel_core::is_positive(delta) || !(delta < *sup)) return RobustError::invalid_tuning(delta);

        const brimsel_core::scale::SScale<L> mscale(loss, delta, tol, max_iter);
        const subsample::ResampleConfig config{tol, max_iter, n_subsamples, 5, 2};
        detail::SSearch<L> search(x, y, mscale, loss);
        BRIMSEL_TRY(subsample::Candidate best,
                    subsample::fast_resample(
                        x, y, seed, config, [&search](const Vector& beta) { return search.objective(beta); },
                        [&search](const Vector& beta) { return search.step(beta); },
                        [&search](const Vector& beta, double bound) { return search.at_least(beta, bound); }));

        // The winner's objective is the M-scale of its residuals.
        const double s = best.objective;
        Vector r = residuals(x, y, best.coefficients);
        Vector w = loss_weights(loss, r, s);
        const double b = delta / *sup;
        return estimator::RegressionFit(std::move(best.coefficients), std::move(r), std::move(w),
                                        estimator::own_loss(loss), s, std::min(b, 1.0 - b));
    }
};

}  // namespace brimsel::regression::s_estimator
