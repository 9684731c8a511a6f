#pragma once
// Matrix products whose every entry is summed in index order from zero, so
// the estimators' results do not depend on the machine's product kernels.

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate::linalg {

// a · b
brimsel_core::Matrix product(const brimsel_core::Matrix& a, const brimsel_core::Matrix& b);
// a · bᵀ
brimsel_core::Matrix product_transposed(const brimsel_core::Matrix& a, const brimsel_core::Matrix& b);
// a · v
brimsel_core::Vector product(const brimsel_core::Matrix& a, const brimsel_core::Vector& v);

}  // namespace brimsel::multivariate::linalg
