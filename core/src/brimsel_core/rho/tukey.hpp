#pragma once
// Tukey's biweight (bisquare): with u = r/c and t = 1 - u^2 inside |r| <= c,
// rho = c^2/6 (1 - t^3), psi = r t^2; constant c^2/6 beyond c.

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// 95% Gaussian efficiency as an M-step.
inline constexpr double kTukeyDefaultC = 4.685;
// 50% breakdown for an S-scale with δ = ρ(∞)/2.
inline constexpr double kTukeyBreakdownC = 1.547;

struct TukeyBiweight final : RhoFunction {
    double c;

    explicit TukeyBiweight(double c) noexcept : c(c) {}

    static Result<TukeyBiweight> create(double c) {
        if (!is_positive(c)) return RobustError::invalid_tuning(c);
        return TukeyBiweight(c);
    }

    // Branch-free: the inside value is formed for every r and selected by the
    // region test, which a NaN residual fails, landing outside. Residuals
    // fall on both sides of c in no pattern a branch predictor could follow.
    double rho(double r) const override {
        const double u = r / c;
        const double t = 1.0 - u * u;
        const double top = (c * c) / 6.0;
        const double inside = top * (1.0 - t * t * t);
        return std::fabs(r) <= c ? inside : top;
    }
    double psi(double r) const override {
        const double u = r / c;
        const double t = 1.0 - u * u;
        const double inside = (t * t) * r;
        return std::fabs(r) <= c ? inside : 0.0;
    }
    double weight(double r) const override {
        const double u = r / c;
        const double t = 1.0 - u * u;
        const double inside = t * t;
        return std::fabs(r) <= c ? inside : 0.0;
    }
    double psi_prime(double r) const override {
        const double u = r / c;
        const double t = 1.0 - u * u;
        const double inside = ((u * u) * (-5.0) + 1.0) * t;
        return std::fabs(r) <= c ? inside : 0.0;
    }
    double tuning() const override { return c; }
    bool is_redescending() const override { return true; }
    std::optional<double> rho_sup() const override { return (c * c) / 6.0; }
};

}  // namespace brimsel_core::rho
