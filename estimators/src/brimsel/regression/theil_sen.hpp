#pragma once
// Theil-Sen line: the slope is the median of all pairwise slopes with distinct
// abscissae, the intercept the median of y_i - slope * x_i. The slopes are
// never held all at once: a few passes over the pairs, each slope computed as
// the plain method computes it, bracket and then select the median; memory is
// O(n) (at least a few megabytes), time O(n^2).

#include <span>

#include <brimsel_core/result.hpp>

namespace brimsel::regression::theil_sen {

struct TheilSenLine {
    double slope;
    double intercept;
};

// DimensionMismatch(len x, len y) first, then InsufficientData(2, n), then
// Singular when no two abscissae differ.
brimsel_core::Result<TheilSenLine> theil_sen(std::span<const double> x, std::span<const double> y);

}  // namespace brimsel::regression::theil_sen
