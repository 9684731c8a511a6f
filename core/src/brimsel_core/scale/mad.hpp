#pragma once
// Median absolute deviation about the median, times a consistency factor.

#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

struct Mad final : ScaleEstimator {
    double consistency;

    explicit Mad(double consistency) noexcept : consistency(consistency) {}

    Result<double> scale(std::span<const double> data) const override;
};

}  // namespace brimsel_core::scale
