#pragma once
// M-estimator of location and scatter: rows weighted by the loss at their
// distance over the median distance, the weighted mean and covariance as the
// next estimate, the scatter rescaled so that the median squared distance is
// χ²_p(0.5). Starts at the coordinatewise median and the squared MADs.

#include <cstdint>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/multivariate/scatter_fit.hpp>

namespace brimsel::multivariate::m_scatter {

using brimsel_core::Matrix;
using brimsel_core::Result;

// L implements the RhoFunction interface; only its weight is used.
template <class L>
struct MScatter {
    L loss;
    // On the relative change of (location, scatter).
    double tol;
    std::uint64_t max_iter;

    // The weights are those of the converging iteration, from the estimate
    // at its start; location, scatter and distances are the estimate it made.
    Result<ScatterFit> fit(const Matrix& x) const;
};

}  // namespace brimsel::multivariate::m_scatter

#include <brimsel/multivariate/m_scatter_impl.hpp>
