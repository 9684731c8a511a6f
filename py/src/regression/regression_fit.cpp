// The Python class RegressionFit: the result of the M-, S- and MM-estimators,
// with the Gaussian sampling theory of its loss.

#include <string>

#include <brimsel_core/float_format.hpp>
#include "regression/coefficient_list.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = RegressionFitClass;
using Fit = brimsel::estimator::RegressionFit;

// Here x is a single residual value at which to evaluate the influence function, not a design
// matrix.
constexpr auto kInfluenceArgs = binding::signature("influence", binding::arg<double>("x"));
// Here x is a design matrix; it need not be the one the fit was made on.
constexpr auto kCovarianceArgs = binding::signature("coef_covariance", binding::arg<binding::MatrixArg>("x"));

// Evaluates one point per call, building the influence function afresh each time so nothing keeps
// it beyond this call.
double influence_at(const RegressionFit& self, double x) {
    // Refers to the record's loss; it lives only for this call.
    const brimsel_core::theory::InfluenceFunction influence = self.fit.influence_function();
    return influence(x);
}

// The fit stores no design matrix, so the caller supplies the one to use.
brimsel_core::Matrix covariance_for(const RegressionFit& self, const brimsel_core::Matrix& x) {
    return self.fit.coef_covariance(x);
}

// Builds text like "RegressionFit(coefficients=[…], scale=…, breakdown_point=…)"; residuals and
// weights are left out.
std::string repr_of(const RegressionFit& self) {
    std::string text = "RegressionFit(coefficients=";
    append_coefficient_list(text, self.fit.coefficients);
    text += ", scale=";
    brimsel_core::append_float(text, self.fit.scale);
    text += ", breakdown_point=";
    brimsel_core::append_float(text, self.fit.breakdown_point);
    text += ')';
    return text;
}

// The two member pointers call the wrapped fit's own method, so gaussian_efficiency and
// asymptotic_variance are Python methods taking no arguments, not attributes.
const binding::MethodEntry kMethods[] = {
    Self::method_noargs<&RegressionFit::fit, &Fit::gaussian_efficiency>(
        "gaussian_efficiency", "Efficiency relative to the Gaussian MLE (from the final-stage loss)."),
    Self::method_noargs<&RegressionFit::fit, &Fit::asymptotic_variance>("asymptotic_variance",
                                                                        "Asymptotic variance ``E[ψ²]/(E[ψ'])²``."),
    Self::method<kInfluenceArgs, influence_at>("The influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x``."),
    Self::method<kCovarianceArgs, covariance_for>(
        "Approximate coefficient covariance ``ŝ²·V·(XᵀX)⁻¹`` for the design ``X``."),
};

// Each getter reads a field of the library fit through the record's fit member.
const binding::GetterEntry kGetters[] = {
    Self::getter<&RegressionFit::fit, &Fit::coefficients>("coefficients",
                                                          "Estimated coefficients ``β̂`` (a ``p``-vector)."),
    Self::getter<&RegressionFit::fit, &Fit::scale>("scale", "Estimated residual scale ``ŝ``."),
    Self::getter<&RegressionFit::fit, &Fit::residuals>("residuals", "Residuals ``y − Xβ̂``."),
    Self::getter<&RegressionFit::fit, &Fit::weights>("weights",
                                                     "Final IRLS weights (near 0 for down-weighted outliers)."),
    Self::getter<&RegressionFit::fit, &Fit::breakdown_point>(
        "breakdown_point", "Asymptotic breakdown point (0 for a plain M-estimator; 0.5 for S/MM)."),
};

}  // namespace

// binding_type reuses the constant the struct declares beside kThreadBound, so the two cannot
// drift apart.
const binding::ClassSpec kRegressionFitClass{
    .python_name = "RegressionFit",
    .binding_type = RegressionFit::kBindingType,
    .doc =
        "A fitted robust regression that can report its sampling theory.\n\n"
        "Returned by :class:`MEstimator`, :class:`SEstimator` and :class:`MMEstimator`.\n\n"
        ".. note::\n"
        "   This object wraps a loss that is not safe to move between threads, so it is\n"
        "   **tied to the thread that created it** and cannot be shared across threads\n"
        "   or sent to another process (e.g. ``multiprocessing``); doing so raises.\n"
        "   Read its arrays out first if you need to move results across threads. The\n"
        "   other fit types (:class:`LtsFit`, scatter fits, …) have no such limit.",
    .methods = kMethods,
    .getters = kGetters,
    .repr = Self::repr<repr_of>(),
    .layout = binding::instance_layout<RegressionFit>(),
};

}  // namespace _tolvane_py::regression
