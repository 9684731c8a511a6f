#pragma once

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate::tyler {

// The median of each column by the shared median rule; x has at least one
// row.
brimsel_core::Vector coordinatewise_median(const brimsel_core::Matrix& x);

}  // namespace brimsel::multivariate::tyler
