/*
 * Implements the Cauchy loss as a RhoFunction with tuning constant c. Each method recomputes u =
 * r/c and s = 1 + u^2 and derives its result from them. create rejects a c that is not finite and
 * positive, while the constructor accepts any c.
 */
#pragma once
// Cauchy (Lorentzian) loss: rho = c^2/2 ln(1 + u^2), u = r/c. Unbounded, yet
// psi redescends.

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// 95% Gaussian efficiency.
inline constexpr double kCauchyDefaultC = 2.3849;

struct Cauchy final : RhoFunction {
    double c;

    explicit Cauchy(double c) noexcept : c(c) {}

    static Result<Cauchy> create(double c) {
        if (!is_positive(c)) return RobustError::invalid_tuning(c);
        return Cauchy(c);
    }

    double rho(double r) const override {
        double u = r / c;
        double s = u * u + 1.0;
        // ln(s) is never negative, but it grows without bound, which is why rho_sup gives no
        // value.
        return ((c * c) * 0.5) * std::log(s);
    }
    double psi(double r) const override {
        double u = r / c;
        double s = u * u + 1.0;
        // At r = c, psi is c/2, its peak; beyond that it falls toward 0.
        return r / s;
    }
    double weight(double r) const override {
        double u = r / c;
        double s = u * u + 1.0;
        return 1.0 / s;
    }
    double psi_prime(double r) const override {
        double u = r / c;
        double s = u * u + 1.0;
        // Zero at |r| = c, where psi peaks, and negative beyond.
        return (1.0 - u * u) / (s * s);
    }
    double tuning() const override { return c; }
    bool is_redescending() const override { return true; }
    std::optional<double> rho_sup() const override { return std::nullopt; }
};

}  // namespace brimsel_core::rho
