/*
 * Builds a loss's influence function, scaling psi by E[Z psi(Z)] from an n-node rule.
 */
#include <brimsel_core/theory/influence.hpp>

#include <brimsel_core/theory/variance.hpp>

namespace brimsel_core::theory {

InfluenceFunction influence_function(const rho::RhoFunction& loss, std::size_t n) {
    return InfluenceFunction(loss, expect_psi_prime(loss, n));
}

}  // namespace brimsel_core::theory
