#pragma once
// M-estimate of location by iteratively reweighted averaging, with the scale
// estimated once up front and held fixed.

#include <cstdint>
#include <span>

#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>
#include <brimsel_core/scale/scale_estimator.hpp>

namespace brimsel::location {

struct MLocationOptions {
    double tol;
    std::uint64_t max_iter;
};

struct LocationFit {
    double estimate;
    double scale;         // the scale residuals were standardised with
    std::uint64_t iters;  // iterations run, the converging one included
};

// Starts at the median; converges when tol * scale >= |step|. A non-finite
// step (all weights zero, overflow, NaN) is Singular; the scale estimator's
// errors pass through unchanged.
brimsel_core::Result<LocationFit> m_location(std::span<const double> sample, const brimsel_core::rho::RhoFunction& loss,
                                             const brimsel_core::scale::ScaleEstimator& scale,
                                             const MLocationOptions& options);

}  // namespace brimsel::location
