#pragma once
// Huber's loss: quadratic for |r| <= k, linear beyond (Huber 1964).

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// The usual tuning: 95% asymptotic efficiency at the Gaussian.
inline constexpr double kHuberDefaultK = 1.345;

struct Huber final : RhoFunction {
    double k;

    // Takes k as given; `create` is the validating builder.
    explicit Huber(double k) noexcept : k(k) {}

    static Result<Huber> create(double k) {
        if (!is_positive(k)) return RobustError::invalid_tuning(k);
        return Huber(k);
    }

    double rho(double r) const override {
        double m = std::fabs(r);
        if (m <= k) return (r * r) * 0.5;
        return (k * k) * (-0.5) + m * k;
    }
    // Clamp to [-k, k]; a NaN residual passes through unchanged.
    double psi(double r) const override {
        double lo = r < -k ? -k : r;
        return k < lo ? k : lo;
    }
    // min(k/|r|, 1) with a NaN quotient counted as 1.
    double weight(double r) const override {
        if (r == 0.0) return 1.0;
        double q = k / std::fabs(r);
        return q < 1.0 ? q : 1.0;
    }
    double psi_prime(double r) const override { return std::fabs(r) <= k ? 1.0 : 0.0; }
    double tuning() const override { return k; }
    bool is_redescending() const override { return false; }
    std::optional<double> rho_sup() const override { return std::nullopt; }
};

}  // namespace brimsel_core::rho
