#pragma once
// The loss interface. Losses are small final records deriving from it, so
// generic estimators instantiated on a concrete loss call it without
// indirection while the theory and owned copies use it through a reference.

#include <optional>

namespace brimsel_core::rho {

class RhoFunction {
public:
    virtual ~RhoFunction() = default;

    virtual double rho(double r) const = 0;
    virtual double psi(double r) const = 0;
    virtual double weight(double r) const = 0;
    virtual double psi_prime(double r) const = 0;
    // First tuning constant; the positive quiet NaN for losses without one.
    virtual double tuning() const = 0;
    virtual bool is_redescending() const = 0;
    // Supremum of rho; empty when rho is unbounded.
    virtual std::optional<double> rho_sup() const = 0;

protected:
    RhoFunction() = default;
    RhoFunction(const RhoFunction&) = default;
    RhoFunction& operator=(const RhoFunction&) = default;
};

}  // namespace brimsel_core::rho
