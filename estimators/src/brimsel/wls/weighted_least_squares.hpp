#pragma once
// The one linear solver of the regression estimators: minimises
// sum_i w_i (y_i - x_i' beta)^2 by scaling row i with sqrt(w_i) and solving the
// scaled problem with a column-pivoted Householder QR. Rank deficiency is
// decided by one test on the diagonal of R, and nowhere else.

#include <cstdint>
#include <span>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::wls {

// The scaled copy of a problem, kept by a caller that solves many problems
// so that they do not allocate it each time. Holds nothing between calls
// that affects a result.
struct WlsWorkspace {
    brimsel_core::Vector roots;
    brimsel_core::Matrix scaled_x;
    brimsel_core::Vector scaled_y;
};

// Errors, first failing check wins: DimensionMismatch (y, then w), Singular
// (no columns), InsufficientData (fewer rows than columns), InvalidWeight (the
// first weight by index that is NaN, infinite or negative; -0.0 is allowed),
// Singular (rank test). The values of x and y are not examined.
brimsel_core::Result<brimsel_core::Vector> weighted_least_squares(const Eigen::Ref<const brimsel_core::Matrix>& x,
                                                                  const Eigen::Ref<const brimsel_core::Vector>& y,
                                                                  const Eigen::Ref<const brimsel_core::Vector>& w);

// The same, in the buffers of `work`.
brimsel_core::Result<brimsel_core::Vector> weighted_least_squares(const Eigen::Ref<const brimsel_core::Matrix>& x,
                                                                  const Eigen::Ref<const brimsel_core::Vector>& y,
                                                                  const Eigen::Ref<const brimsel_core::Vector>& w,
                                                                  WlsWorkspace& work);

// weighted_least_squares of the rows `rows` of x and y, in that order, with
// unit weights, without forming the selected rows first. Every row index is
// below x.rows() and y.size().
brimsel_core::Result<brimsel_core::Vector> unit_weight_least_squares(const brimsel_core::Matrix& x,
                                                                     const brimsel_core::Vector& y,
                                                                     std::span<const std::uint64_t> rows,
                                                                     WlsWorkspace& work);

}  // namespace brimsel::wls
