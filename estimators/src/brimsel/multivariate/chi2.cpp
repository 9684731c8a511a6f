/*
 * Evaluates the chi-square CDF as the regularised incomplete gamma P(k/2, x/2) and inverts it for
 * the quantile. chi2_quantile calls chi2_cdf repeatedly, first to bracket the root and then at
 * every Newton or bisection iterate.
 */
#include <brimsel/multivariate/chi2.hpp>

#include <cmath>

#include <brimsel_core/math/lgamma.hpp>

namespace brimsel::multivariate::chi2 {

namespace {

// Floor that keeps Lentz's denominators away from zero.
constexpr double kFpMin = 1e-300;
constexpr int kSeriesTerms = 1000;
constexpr int kFractionTerms = 999;

}  // namespace

// P(s, a) = γ(s, a)/Γ(s) with a = x/2, s = k/2: the series for a < s + 1, else
// Lentz's evaluation of the continued fraction of the upper tail.
double chi2_cdf(double x, double k) {
    const double a = 0.5 * x;
    if (a <= 0.0) return 0.0;
    const double s = 0.5 * k;
    // prefactor = a^s·e^(−a)/Γ(s), built from logarithms so that large s or a do not overflow
    // before the terms cancel.
    const double prefactor = std::exp(std::log(a) * s - a - brimsel_core::math::lgamma(s));
    if (a < s + 1.0) {
        double term = 1.0 / s;
        double sum = term;
        double t = s;
        for (int i = 0; i < kSeriesTerms; ++i) {
            t = t + 1.0;
            term = (a / t) * term;
            sum = sum + term;
            // Stops once a term can no longer change the sum at double precision.
            if (std::fabs(sum) * 1e-16 > std::fabs(term)) break;
        }
        return sum * prefactor;
    }
    double b = (a + 1.0) - s;
    double c = 1.0 / kFpMin;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= kFractionTerms; ++i) {
        const double an = -static_cast<double>(i) * (static_cast<double>(i) - s);
        b = b + 2.0;
        const double dn = an * d + b;
        const double cn = b + an / c;
        d = std::fabs(dn) < kFpMin ? 1.0 / kFpMin : 1.0 / dn;
        c = std::fabs(cn) < kFpMin ? kFpMin : cn;
        const double delta = d * c;
        h = h * delta;
        if (std::fabs(delta - 1.0) < 1e-16) break;
    }
    // The continued fraction yields the upper tail Q, so P = 1 − Q.
    return 1.0 - prefactor * h;
}

double chi2_quantile(double probability, double k) {
    constexpr double kLn2 = 0.6931471805599453;
    const double s = 0.5 * k;
    double hi = k > 1.0 ? k : 1.0;
    while (hi < 1e12 && probability > chi2_cdf(hi, k)) hi = 2.0 * hi;
    double lo = 0.0;
    double x = hi / 2.0;
    const double log_gamma = brimsel_core::math::lgamma(s);
    for (int round = 0; round < 200; ++round) {
        const double diff = chi2_cdf(x, k) - probability;
        if (diff > 0.0) hi = x;
        else lo = x;
        // The chi-square density x^(s−1)·e^(−x/2)/(2^s·Γ(s)), computed in logarithms.
        const double pdf = x <= 0.0 ? 0.0 : std::exp(((std::log(x) * (s - 1.0) + x * -0.5) - kLn2 * s) - log_gamma);
        const double next = x - diff / pdf;
        // A Newton step is kept only if the density is positive and the step lands strictly inside
        // the bracket; otherwise the bracket is bisected.
        if (pdf > 0.0 && lo < next && next < hi) x = next;
        else x = (lo + hi) / 2.0;
        if (hi - lo <= std::fmax(x, 1.0) * 1e-12) break;
    }
    return x;
}

}  // namespace brimsel::multivariate::chi2
