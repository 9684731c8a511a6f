#pragma once
// Median absolute deviation about the median, times a consistency factor.

#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

// 1 / Phi^{-1}(3/4): makes the MAD consistent for the standard deviation of a
// normal sample.
inline constexpr double kMadConsistency = 1.482602218505602;

struct Mad final : ScaleEstimator {
    double consistency;

    explicit Mad(double consistency) noexcept : consistency(consistency) {}

    Result<double> scale(std::span<const double> data) const override;
};

}  // namespace brimsel_core::scale
