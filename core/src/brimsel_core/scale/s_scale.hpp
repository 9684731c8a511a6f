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
#include <brimsel_core/scale/mad.hpp>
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
        const std::size_t n = data.size();
        if (n == 0) return RobustError::insufficient_data(1, 0);

        std::vector<double> work(data.begin(), data.end());
        const double centre = select_median(work);
        for (std::size_t i = 0; i < n; ++i) work[i] = std::fabs(data[i] - centre);
        double s = kMadConsistency * select_median(work);
        if (!is_positive(s)) return RobustError::degenerate_scale();

        const double count = static_cast<double>(n);
        for (std::uint64_t iter = 0; iter < max_iter; ++iter) {
            double sum = -0.0;
            for (std::size_t i = 0; i < n; ++i) sum += loss.rho(data[i] / s);
            const double next = std::sqrt((sum / count) / delta) * s;
            if (!is_positive(next)) return RobustError::degenerate_scale();
            if (tol * s >= std::fabs(next - s)) return next;
            s = next;
        }
        return RobustError::no_convergence(max_iter);
    }
};

}  // namespace brimsel_core::scale
