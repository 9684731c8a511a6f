/*
 * Welsch loss with Gaussian-shaped weights: weight is exp(-u²), psi is that weight times r, and
 * psi_prime is its derivative, so rho levels off at c²/2, which rho_sup reports.
 */
#pragma once
// Welsch (Leclerc) loss: rho = c^2/2 (1 - exp(-u^2)), u = r/c.

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// 95% Gaussian efficiency.
inline constexpr double kWelschDefaultC = 2.9846;

struct Welsch final : RhoFunction {
    double c;

    explicit Welsch(double c) noexcept : c(c) {}

    static Result<Welsch> create(double c) {
        if (!is_positive(c)) return RobustError::invalid_tuning(c);
        return Welsch(c);
    }

    double rho(double r) const override {
        double u = r / c;
        double e = std::exp(-(u * u));
        return ((c * c) * 0.5) * (1.0 - e);
    }
    double psi(double r) const override {
        double u = r / c;
        double e = std::exp(-(u * u));
        return e * r;
    }
    double weight(double r) const override {
        double u = r / c;
        return std::exp(-(u * u));
    }
    double psi_prime(double r) const override {
        double u = r / c;
        double e = std::exp(-(u * u));
        // u*u + u*u is 2u², so the slope turns negative past |r| = c/√2; with c = 2 and r = 2, u =
        // 1 and psi' = e^-1·(1 - 2) ≈ -0.37.
        return e * (1.0 - (u * u + u * u));
    }
    double tuning() const override { return c; }
    bool is_redescending() const override { return true; }
    std::optional<double> rho_sup() const override { return (c * c) * 0.5; }
};

}  // namespace brimsel_core::rho
