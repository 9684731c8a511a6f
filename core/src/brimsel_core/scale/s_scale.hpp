#pragma once
// The M-scale of a bounded loss: the s solving mean(rho(x_i / s)) = delta,
// found by the fixed-point iteration s' = s sqrt(mean(rho(x_i / s)) / delta)
// from the normalised MAD.

#include <cmath>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/visit_loss.hpp>
#include <brimsel_core/scale/m_scale_bound.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/rho_sum.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

// Sorts `values` in place by totalOrder and returns the median (the mean of
// the two middle values for an even count). The caller guarantees at least
// one value.
double median(std::span<double> values);

// The same value as `median`, found by selection: `values` is left only
// partially ordered. For the hot paths that need the median and not the order.
double select_median(std::span<double> values);

template <class L>
struct SScale final : ScaleEstimator {
    L loss;
    double delta;
    double tol;
    std::uint64_t max_iter;

    // delta and the boundedness of the loss are the builder's to check.
    SScale(L loss, double delta, double tol, std::uint64_t max_iter)
        : loss(std::move(loss)), delta(delta), tol(tol), max_iter(max_iter) {}

    Result<double> scale(std::span<const double> data) const override {
        BRIMSEL_TRY(double s, start(data));
        const double count = static_cast<double>(data.size());
        for (std::uint64_t iter = 0; iter < max_iter; ++iter) {
            const double sum = rho_sum(loss, data, s);
            const double next = std::sqrt((sum / count) / delta) * s;
            if (!is_positive(next)) return RobustError::degenerate_scale();
            if (tol * s >= std::fabs(next - s)) return next;
            s = next;
        }
        return RobustError::no_convergence(max_iter);
    }

    // True only when scale(data) is sure to fail or to return at least
    // `bound`; false whenever that is not proven (see m_scale_at_least).
    bool at_least(std::span<const double> data, double bound) const {
        if (data.empty() || max_iter == 0) return true;
        return rho::visit_loss(loss, [&](const auto& held) { return m_scale_at_least(held, data, delta, tol, bound); });
    }

private:
    // The normalised MAD of the raw values.
    static Result<double> start(std::span<const double> data) {
        const std::size_t n = data.size();
        if (n == 0) return RobustError::insufficient_data(1, 0);
        std::vector<double> work(data.begin(), data.end());
        const double centre = select_median(work);
        for (std::size_t i = 0; i < n; ++i) work[i] = std::fabs(data[i] - centre);
        const double s = kMadConsistency * select_median(work);
        if (!is_positive(s)) return RobustError::degenerate_scale();
        return s;
    }
};

}  // namespace brimsel_core::scale
