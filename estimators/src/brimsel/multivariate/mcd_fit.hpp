#pragma once
// The fitted record of the minimum covariance determinant estimator.

#include <cstdint>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel/multivariate/robust_scatter.hpp>

namespace brimsel::multivariate::mcd {

struct McdFit : RobustScatter<McdFit> {
    // The h rows of the best subset, ascending.
    std::vector<std::uint64_t> support;
    // Reweighted, or the raw estimate when no reweighting applies.
    brimsel_core::Vector location;
    brimsel_core::Matrix scatter;
    // Of every row under (location, scatter).
    brimsel_core::Vector distances;
    // 1.0 kept by the reweighting, 0.0 otherwise; all 1.0 without reweighting.
    brimsel_core::Vector weights;
    // Mean of the best subset.
    brimsel_core::Vector raw_location;
    // Covariance of the best subset times the consistency factor of h / n.
    brimsel_core::Matrix raw_scatter;
    // h
    std::uint64_t coverage;
    // ln det of the best subset's covariance, before the factor.
    double objective;
    // (n − h + 1) / n
    double breakdown_point;
};

}  // namespace brimsel::multivariate::mcd
