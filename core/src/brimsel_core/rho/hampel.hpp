#pragma once
// Hampel's three-part redescending loss: psi is r up to a, flat at a up to b,
// falls linearly to 0 at c, and is 0 beyond.

#include <cmath>
#include <optional>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::rho {

// The customary break-points (2, 4, 8).
inline constexpr double kHampelDefaultA = 2.0;
inline constexpr double kHampelDefaultB = 4.0;
inline constexpr double kHampelDefaultC = 8.0;

struct Hampel final : RhoFunction {
    double a;
    double b;
    double c;

    Hampel(double a, double b, double c) noexcept : a(a), b(b), c(c) {}

    // Any violated condition reports a, the constant callers know the loss by.
    static Result<Hampel> create(double a, double b, double c) {
        if (!(is_positive(a) && std::isfinite(b) && std::isfinite(c) && a <= b && b < c)) {
            return RobustError::invalid_tuning(a);
        }
        return Hampel(a, b, c);
    }

    // Region tests are <=, so a NaN residual falls beyond c.
    double rho(double r) const override {
        double m = std::fabs(r);
        if (m <= a) return (r * r) * 0.5;
        if (m <= b) return (a * a) * (-0.5) + m * a;
        if (m <= c) {
            return ((m - b) * c + (r * r - b * b) * (-0.5)) * (a / (c - b)) + ((a * a) * (-0.5) + a * b);
        }
        return (0.5 * a) * ((b + c) - a);
    }
    // Magnitude times the sign of r, the sign taken from the sign bit so that
    // psi(-0) = -0; NaN keeps psi NaN even where the magnitude is 0.
    double psi(double r) const override {
        double m = std::fabs(r);
        double sigma = std::isnan(r) ? r : (std::signbit(r) ? -1.0 : 1.0);
        double mag;
        if (m <= a) {
            mag = m;
        } else if (m <= b) {
            mag = a;
        } else if (m <= c) {
            mag = (a * (c - m)) / (c - b);
        } else {
            mag = 0.0;
        }
        return sigma * mag;
    }
    double weight(double r) const override {
        double m = std::fabs(r);
        if (m <= a) return 1.0;
        if (m <= b) return a / m;
        if (m <= c) return (a * (c - m)) / ((c - b) * m);
        return 0.0;
    }
    // Strict tests: at |r| = a and |r| = b the derivative of the upper piece.
    double psi_prime(double r) const override {
        double m = std::fabs(r);
        if (m < a) return 1.0;
        if (m < b) return 0.0;
        if (m < c) return -a / (c - b);
        return 0.0;
    }
    double tuning() const override { return a; }
    bool is_redescending() const override { return true; }
    std::optional<double> rho_sup() const override { return (0.5 * a) * ((b + c) - a); }
};

}  // namespace brimsel_core::rho
