#pragma once
// Andrews' sine wave: psi = c sin(r/c) for |r| <= pi c, zero beyond.

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// 95% Gaussian efficiency.
inline constexpr double kAndrewsDefaultC = 1.339;

struct Andrews final : RhoFunction {
    double c;

    explicit Andrews(double c) noexcept : c(c) {}

    static Result<Andrews> create(double c) {
        if (!is_positive(c)) return RobustError::invalid_tuning(c);
        return Andrews(c);
    }

    double rho(double r) const override {
        if (inside(r)) return (c * c) * (1.0 - std::cos(r / c));
        return (c * c) * 2.0;
    }
    double psi(double r) const override {
        if (inside(r)) return std::sin(r / c) * c;
        return 0.0;
    }
    double weight(double r) const override {
        if (r == 0.0) return 1.0;
        if (inside(r)) return (std::sin(r / c) * c) / r;
        return 0.0;
    }
    double psi_prime(double r) const override {
        if (inside(r)) return std::cos(r / c);
        return 0.0;
    }
    double tuning() const override { return c; }
    bool is_redescending() const override { return true; }
    std::optional<double> rho_sup() const override { return (c + c) * c; }

private:
    // |r| <= pi c; false for a NaN residual, which therefore lands outside.
    bool inside(double r) const { return std::fabs(r) <= 3.141592653589793 * c; }
};

}  // namespace brimsel_core::rho
