#pragma once
// Hard reweighting: rows within a chi-square cut-off of a raw estimate get
// weight 1, the rest 0, and the consistency-corrected classical estimate of
// the kept rows replaces the raw one.

#include <optional>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::multivariate::correction {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

struct Reweighted {
    // Mean of the kept rows.
    Vector location;
    // Covariance of the kept rows (divisor kept − 1) times the consistency
    // factor of kept / n.
    Matrix scatter;
    // Of all rows under the new estimate.
    Vector distances;
    // 1.0 kept, +0.0 otherwise.
    Vector weights;
};

// Cut-off on squared distances: χ²_{p, quantile}, or with rescale_by_median
// median(d²) · χ²_{p, quantile} / χ²_{p, 0.5}. Empty when fewer than p + 1
// rows are kept; Singular when the raw or the new scatter fails the Cholesky
// test. The caller guarantees n ≥ 1 and matching shapes.
Result<std::optional<Reweighted>> hard_reweight(const Matrix& x, const Vector& location, const Matrix& scatter,
                                                double quantile, bool rescale_by_median);

}  // namespace brimsel::multivariate::correction
