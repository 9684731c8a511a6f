#pragma once
// Rousseeuw & Croux's Sn: the low median over i of the high median over j of
// |x_i - x_j|.

#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

// Consistency for the standard deviation at the Gaussian.
inline constexpr double kSnConsistency = 1.1926;

struct Sn final : ScaleEstimator {
    double consistency;
    bool finite_sample_correction;

    Sn(double consistency, bool finite_sample_correction) noexcept
        : consistency(consistency), finite_sample_correction(finite_sample_correction) {}

    Result<double> scale(std::span<const double> data) const override;
};

}  // namespace brimsel_core::scale
