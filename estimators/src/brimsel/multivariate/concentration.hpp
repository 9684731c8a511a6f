#pragma once
// The working parts of FAST-MCD: the estimate of a subset of rows, the
// selection of the h rows nearest to an estimate, and the log-determinant,
// sharing buffers that are sized once per fit. Each gives exactly the bits of
// mean_covariance, h_smallest(mahalanobis_sq(…)) and spd_logdet.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate::mcd {

using brimsel_core::Matrix;
using brimsel_core::Vector;

// The mean and covariance (divisor m − 1) of a subset of m rows, never scaled.
struct State {
    Vector location;
    Matrix covariance;
};

class Concentration {
public:
    Concentration(const Matrix& x, std::size_t h);

    // mean_covariance of the given rows, taken in the given order.
    void estimate(std::span<const std::uint64_t> rows, State& state);

    // spd_logdet, empty where it reports Singular.
    std::optional<double> log_det(const Matrix& covariance);

    // Factorises the covariance for the next selection; false where
    // spd_inverse_logdet reports Singular.
    bool invert(const Matrix& covariance);

    // h_smallest(mahalanobis_sq(x, location, inverse), h) under the last
    // inverse; valid until the next call.
    const std::vector<std::uint64_t>& select(const Vector& location);

    // One concentration step in place: invert, select, estimate. False,
    // leaving the state unchanged, when the covariance is singular.
    bool step(State& state);

private:
    const Matrix& x_;
    std::size_t h_;
    // x row by row, so that a subset's rows are contiguous.
    std::vector<double> rows_;
    Matrix factor_;
    Matrix work_;
    Matrix inverse_;
    std::vector<double> block_;
    std::vector<std::int64_t> keys_;
    std::vector<std::int64_t> scratch_;
    std::vector<std::uint64_t> selected_;
    std::vector<double> sums_;
    std::vector<double> centred_row_;
};

}  // namespace brimsel::multivariate::mcd
