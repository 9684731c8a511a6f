#pragma once
// The fitted location/scatter record of OGK and of the M-estimator of scatter.

#include <brimsel_core/linalg.hpp>
#include <brimsel/multivariate/robust_scatter.hpp>

namespace brimsel::multivariate {

struct ScatterFit : RobustScatter<ScatterFit> {
    brimsel_core::Vector location;
    brimsel_core::Matrix scatter;
    // Of every fitted row under (location, scatter).
    brimsel_core::Vector distances;
    brimsel_core::Vector weights;
};

}  // namespace brimsel::multivariate
