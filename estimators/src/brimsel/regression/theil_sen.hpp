#pragma once
// Theil-Sen line: the slope is the median of all pairwise slopes with distinct
// abscissae, the intercept the median of y_i - slope * x_i. Holds all
// n(n-1)/2 slopes at once.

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
