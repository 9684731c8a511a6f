#pragma once
// Least squares: rho = r^2 / 2, the classical (non-robust) loss.

#include <bit>
#include <cstdint>
#include <optional>

#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

struct LeastSquares final : RhoFunction {
    double rho(double r) const override { return (r * r) * 0.5; }
    double psi(double r) const override { return r; }
    double weight(double) const override { return 1.0; }
    double psi_prime(double) const override { return 1.0; }
    // No tuning constant: the positive quiet NaN.
    double tuning() const override { return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}); }
    bool is_redescending() const override { return false; }
    std::optional<double> rho_sup() const override { return std::nullopt; }
};

}  // namespace brimsel_core::rho
