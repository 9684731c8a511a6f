#pragma once
// The scale-estimator interface: a sample in, a finite strictly positive
// spread estimate (on the scale of a standard deviation) or a RobustError out.

#include <span>

#include <brimsel_core/result.hpp>

namespace brimsel_core::scale {

class ScaleEstimator {
public:
    virtual ~ScaleEstimator() = default;
    virtual Result<double> scale(std::span<const double> data) const = 0;

protected:
    ScaleEstimator() = default;
    ScaleEstimator(const ScaleEstimator&) = default;
    ScaleEstimator& operator=(const ScaleEstimator&) = default;
};

}  // namespace brimsel_core::scale
