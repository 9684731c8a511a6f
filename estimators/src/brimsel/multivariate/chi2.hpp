#pragma once
// The chi-square distribution: the regularised lower incomplete gamma
// function P(k/2, x/2) by its series or Lentz's continued fraction, and the
// quantile by a doubling bracket and safeguarded Newton steps. Neither fails:
// arguments out of range give the values the iterations reach.

namespace brimsel::multivariate::chi2 {

// P(χ²_k ≤ x); 0 for x ≤ 0, NaN for NaN x.
double chi2_cdf(double x, double k);

// The x with chi2_cdf(x, k) = probability, to a relative 1e-12: the last
// Newton or bisection iterate.
double chi2_quantile(double probability, double k);

}  // namespace brimsel::multivariate::chi2
