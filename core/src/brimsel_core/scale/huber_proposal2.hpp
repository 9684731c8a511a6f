#pragma once
// The scale of Huber's Proposal 2: joint location-scale iteration on the data
// winsorised at mu +- k s, with the normal-consistency constant
// beta = E[min(Z^2, k^2)]. Only the scale is returned.

#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel_core::scale {

// Huber's k for 95% Gaussian efficiency.
inline constexpr double kHuberProposal2DefaultK = rho::kHuberDefaultK;

struct HuberProposal2 final : ScaleEstimator {
    double k;

    explicit HuberProposal2(double k) noexcept : k(k) {}

    // k is checked here, at every call, not at construction.
    Result<double> scale(std::span<const double> data) const override;
};

}  // namespace brimsel_core::scale
