/*
 * Both expectations are weighted sums over the nodes of the cached n-point Gauss-Hermite rule. The
 * rule is built once and shared, so each call repeats only the psi evaluations.
 */
#include <brimsel_core/theory/variance.hpp>

#include <brimsel_core/theory/quadrature.hpp>

namespace brimsel_core::theory {

double expect_psi_prime(const rho::RhoFunction& loss, std::size_t n) {
    const GaussHermiteRule& rule = cached_gauss_hermite(n);
    double sum = -0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = rule.nodes[i];
        sum += (x * rule.weights[i]) * loss.psi(x);
    }
    return sum;
}

// Gathers numerator and denominator in one pass. For psi(x) = x, both sums approximate E[Z^2] = 1,
// so the variance is 1.
double asymptotic_variance(const rho::RhoFunction& loss, std::size_t n) {
    const GaussHermiteRule& rule = cached_gauss_hermite(n);
    double a = 0.0;  // E[psi(Z)^2]
    double b = 0.0;  // E[Z psi(Z)] = E[psi'(Z)]
    for (std::size_t i = 0; i < n; ++i) {
        const double x = rule.nodes[i];
        const double w = rule.weights[i];
        const double psi = loss.psi(x);
        a += psi * (psi * w);
        b += psi * (x * w);
    }
    return a / (b * b);
}

}  // namespace brimsel_core::theory
