#pragma once
// Rousseeuw & Croux's Qn: an order statistic of the pairwise distances
// |x_i - x_j|, i < j (the h(h-1)/2-th smallest, h = n div 2 + 1).

#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

// Consistency for the standard deviation at the Gaussian.
inline constexpr double kQnConsistency = 2.2219;

struct Qn final : ScaleEstimator {
    double consistency;
    bool finite_sample_correction;

    Qn(double consistency, bool finite_sample_correction) noexcept
        : consistency(consistency), finite_sample_correction(finite_sample_correction) {}

    Result<double> scale(std::span<const double> data) const override;
};

}  // namespace brimsel_core::scale
