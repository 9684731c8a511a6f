#pragma once
// Dense array types shared by the library.

#include <Eigen/Dense>

namespace brimsel_core {

using Vector = Eigen::VectorXd;
using Matrix = Eigen::MatrixXd;  // n x p, one observation per row

}  // namespace brimsel_core
