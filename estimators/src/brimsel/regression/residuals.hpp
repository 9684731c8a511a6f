#pragma once
// Residuals y − x·β. Every residual vector of the regression estimators goes
// through here, so the product and the difference are formed the same way
// wherever a fit, an objective or a step needs them.

#include <cstring>

#include <brimsel_core/linalg.hpp>

namespace brimsel::regression {

// Writes y − x·β into `out` (resized to the rows of x); the product is formed
// first, then the difference.
inline void residuals_into(const brimsel_core::Matrix& x, const brimsel_core::Vector& y,
                           const brimsel_core::Vector& beta, brimsel_core::Vector& out) {
    out.resize(x.rows());
    out.noalias() = x * beta;
    out = y - out;
}

inline brimsel_core::Vector residuals(const brimsel_core::Matrix& x, const brimsel_core::Vector& y,
                                      const brimsel_core::Vector& beta) {
    brimsel_core::Vector out;
    residuals_into(x, y, beta, out);
    return out;
}

// Bit-for-bit equality of two coefficient vectors: the objective and step
// objects of the resampling search reuse their last residuals only when the
// coefficients are exactly those they were computed from.
inline bool same_bits(const brimsel_core::Vector& a, const brimsel_core::Vector& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * sizeof(double)) == 0;
}

}  // namespace brimsel::regression
