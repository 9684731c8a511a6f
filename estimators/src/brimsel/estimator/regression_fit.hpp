#pragma once
// The fitted record of the M-, S- and MM-estimators and the Gaussian sampling
// theory it reports through its loss.

#include <memory>

#include <Eigen/Dense>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/rho/rho_function.hpp>
#include <brimsel_core/theory/influence.hpp>

namespace brimsel::estimator {

using brimsel_core::Matrix;
using brimsel_core::Vector;

// Sampling theory of a fitted regression under Gaussian errors.
class RobustEstimator {
public:
    virtual ~RobustEstimator() = default;

    // asymptotic variance × scale² × (xᵀx)⁻¹ for any design x; x need not be
    // the design of the fit. Never fails: a singular xᵀx gives non-finite
    // entries.
    virtual Matrix coef_covariance(const Eigen::Ref<const Matrix>& x) const = 0;
    // Refers to the fit's loss: must not outlive the fit.
    virtual brimsel_core::theory::InfluenceFunction influence_function() const = 0;
    virtual double asymptotic_variance() const = 0;
    virtual double gaussian_efficiency() const = 0;

protected:
    RobustEstimator() = default;
    RobustEstimator(const RobustEstimator&) = default;
    RobustEstimator(RobustEstimator&&) = default;
    RobustEstimator& operator=(const RobustEstimator&) = default;
    RobustEstimator& operator=(RobustEstimator&&) = default;
};

struct RegressionFit final : RobustEstimator {
    Vector coefficients;
    Vector residuals;
    // Loss weights of the residuals at `scale`.
    Vector weights;
    // The loss that produced the weights (the M-step loss of an MM fit).
    std::unique_ptr<const brimsel_core::rho::RhoFunction> loss;
    double scale;
    double breakdown_point;

    RegressionFit(Vector coefficients, Vector residuals, Vector weights,
                  std::unique_ptr<const brimsel_core::rho::RhoFunction> loss, double scale, double breakdown_point);
    RegressionFit(RegressionFit&&) noexcept = default;
    RegressionFit& operator=(RegressionFit&&) noexcept = default;

    Matrix coef_covariance(const Eigen::Ref<const Matrix>& x) const override;
    brimsel_core::theory::InfluenceFunction influence_function() const override;
    double asymptotic_variance() const override;
    double gaussian_efficiency() const override;
};

template <class L>
std::unique_ptr<const brimsel_core::rho::RhoFunction> own_loss(const L& loss) {
    return std::make_unique<const L>(loss);
}

}  // namespace brimsel::estimator
