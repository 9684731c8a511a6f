/*
 * Holds a fitted regression's coefficients, residuals, weights, scale and breakdown point, and
 * owns its loss. Influence function, asymptotic variance and Gaussian efficiency each pass that
 * loss to brimsel_core::theory with the same node count, so the loss alone decides them.
 * coef_covariance multiplies (xᵀx)⁻¹ by the variance and the squared scale.
 */
#include <brimsel/estimator/regression_fit.hpp>

#include <utility>

#include <brimsel_core/theory/efficiency.hpp>
#include <brimsel_core/theory/theory.hpp>
#include <brimsel_core/theory/variance.hpp>

namespace brimsel::estimator {

namespace theory = brimsel_core::theory;

RegressionFit::RegressionFit(Vector coefficients, Vector residuals, Vector weights,
                             std::unique_ptr<const brimsel_core::rho::RhoFunction> loss, double scale,
                             double breakdown_point)
    : coefficients(std::move(coefficients)),
      residuals(std::move(residuals)),
      weights(std::move(weights)),
      loss(std::move(loss)),
      scale(scale),
      breakdown_point(breakdown_point) {}

Matrix RegressionFit::coef_covariance(const Eigen::Ref<const Matrix>& x) const {
    const double s2 = scale * scale;
    const double v = asymptotic_variance();
    // One factor for every entry: a variance of 1.05 at scale 2 gives c = 4.2.
    const double c = v * s2;
    const Matrix gram = x.transpose() * x;
    const Eigen::Index q = gram.rows();
    // A design with no columns gives a 0×0 result without factorising.
    if (q == 0) return Matrix(0, 0);
    // LU never reports failure: a zero pivot shows up as inf/NaN entries,
    // which is what callers get for a singular design.
    const Matrix inverse = Eigen::PartialPivLU<Matrix>(gram).inverse();
    Matrix out(q, q);
    for (Eigen::Index i = 0; i < q; ++i)
        for (Eigen::Index j = 0; j < q; ++j) out(i, j) = inverse(i, j) * c;
    return out;
}

theory::InfluenceFunction RegressionFit::influence_function() const {
    return theory::influence_function(*loss, theory::kQuadratureNodes);
}

double RegressionFit::asymptotic_variance() const {
    return theory::asymptotic_variance(*loss, theory::kQuadratureNodes);
}

double RegressionFit::gaussian_efficiency() const {
    return theory::gaussian_efficiency(*loss, theory::kQuadratureNodes);
}

}  // namespace brimsel::estimator
