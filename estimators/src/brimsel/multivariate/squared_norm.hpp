#pragma once
// Sums of squared elements, row by row in index order, for the relative
// changes of the iterative estimators.

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate {

double squared_norm(const brimsel_core::Vector& v);
double squared_norm(const brimsel_core::Matrix& m);
// ‖a − b‖², elementwise differences.
double squared_distance(const brimsel_core::Vector& a, const brimsel_core::Vector& b);
double squared_distance(const brimsel_core::Matrix& a, const brimsel_core::Matrix& b);

}  // namespace brimsel::multivariate
