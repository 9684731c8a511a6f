#pragma once
// Influence function of an M-estimator at the standard normal:
// x -> psi(x) / E[Z psi(Z)].

#include <cstddef>

#include <brimsel_core/rho/rho_function.hpp>

namespace brimsel_core::theory {

// Refers to the loss it was made from, which must outlive it.
class InfluenceFunction {
public:
    InfluenceFunction(const rho::RhoFunction& loss, double expect_psi_prime) noexcept
        : loss_(&loss), expect_psi_prime_(expect_psi_prime) {}

    double operator()(double x) const { return loss_->psi(x) / expect_psi_prime_; }

    const rho::RhoFunction& loss() const noexcept { return *loss_; }
    double expect_psi_prime() const noexcept { return expect_psi_prime_; }

private:
    const rho::RhoFunction* loss_;
    double expect_psi_prime_;
};

InfluenceFunction influence_function(const rho::RhoFunction& loss, std::size_t n);

}  // namespace brimsel_core::theory
