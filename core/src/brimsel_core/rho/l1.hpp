#pragma once
// Least absolute deviations: rho = |r|, psi = sign(r).

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

struct L1 final : RhoFunction {
    double rho(double r) const override { return std::fabs(r); }
    // sign(±0) is +0, so the score of an exact fit does not carry a sign.
    double psi(double r) const override {
        if (r == 0.0) return 0.0;
        if (std::isnan(r)) return r;
        return r > 0.0 ? 1.0 : -1.0;
    }
    double weight(double r) const override { return r == 0.0 ? 1.0 : 1.0 / std::fabs(r); }
    double psi_prime(double) const override { return 0.0; }
    double tuning() const override { return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000}); }
    bool is_redescending() const override { return false; }
    std::optional<double> rho_sup() const override { return std::nullopt; }
};

}  // namespace brimsel_core::rho
