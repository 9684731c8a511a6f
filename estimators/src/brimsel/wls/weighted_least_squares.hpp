#pragma once
// The one linear solver of the regression estimators: minimises
// sum_i w_i (y_i - x_i' beta)^2 by scaling row i with sqrt(w_i) and solving the
// scaled problem with a column-pivoted Householder QR. Rank deficiency is
// decided by one test on the diagonal of R, and nowhere else.

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::wls {

// Errors, first failing check wins: DimensionMismatch (y, then w), Singular
// (no columns), InsufficientData (fewer rows than columns), InvalidWeight (the
// first weight by index that is NaN, infinite or negative; -0.0 is allowed),
// Singular (rank test). The values of x and y are not examined.
brimsel_core::Result<brimsel_core::Vector> weighted_least_squares(
    const Eigen::Ref<const brimsel_core::Matrix>& x,
    const Eigen::Ref<const brimsel_core::Vector>& y,
    const Eigen::Ref<const brimsel_core::Vector>& w);

}  // namespace brimsel::wls
