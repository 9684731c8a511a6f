#pragma once
// The one way the library turns (data, location, scatter) into robust
// distances.

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>

namespace brimsel::multivariate {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

// √ of the squared Mahalanobis distance of every row under (μ, S); Singular
// when S fails the Cholesky test, also for x without rows. A negative square
// (rounding at the location) gives NaN.
Result<Vector> distances_from(const Matrix& x, const Vector& mu, const Matrix& scatter);

}  // namespace brimsel::multivariate
