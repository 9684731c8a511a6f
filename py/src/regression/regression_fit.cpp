// The Python class RegressionFit: the result of the M-, S- and MM-estimators,
// with the Gaussian sampling theory of its loss.

#include <string>

#include "regression/coefficient_list.hpp"
#include <brimsel_core/float_format.hpp>
#include "regression/regression.hpp"
#include "binding/args.hpp"
#include "binding/convert.hpp"
#include "binding/array_args.hpp"

namespace _tolvane_py::regression {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;

namespace {

constexpr const char* kX[] = {"x"};
constexpr ArgSpec kInfluenceArgs{"influence", "RegressionFit", kX, 1, {}};
constexpr ArgSpec kCovarianceArgs{"coef_covariance", "RegressionFit", kX, 1, {}};

PyResult<Ref> coefficients_body(const RegressionFit& self) { return binding::py_array(self.fit.coefficients); }
PyResult<Ref> scale_body(const RegressionFit& self) { return binding::py_float(self.fit.scale); }
PyResult<Ref> residuals_body(const RegressionFit& self) { return binding::py_array(self.fit.residuals); }
PyResult<Ref> weights_body(const RegressionFit& self) { return binding::py_array(self.fit.weights); }
PyResult<Ref> breakdown_body(const RegressionFit& self) { return binding::py_float(self.fit.breakdown_point); }

PyResult<Ref> efficiency_body(const RegressionFit& self) {
    return binding::py_float(self.fit.gaussian_efficiency());
}

PyResult<Ref> variance_body(const RegressionFit& self) {
    return binding::py_float(self.fit.asymptotic_variance());
}

PyResult<Ref> influence_body(const RegressionFit& self, const Args& args) {
    PY_TRY(double x, args.get(0, binding::float_arg));
    // Refers to the record's loss; it lives only for this call.
    const brimsel_core::theory::InfluenceFunction influence = self.fit.influence_function();
    return binding::py_float(influence(x));
}

PyResult<Ref> covariance_body(const RegressionFit& self, const Args& args) {
    PY_TRY(binding::MatrixArg x, args.get(0, binding::matrix_arg));
    return binding::py_matrix(self.fit.coef_covariance(x.value));
}

PyResult<Ref> repr_body(const RegressionFit& self) {
    std::string text = "RegressionFit(coefficients=";
    append_coefficient_list(text, self.fit.coefficients);
    text += ", scale=";
    brimsel_core::append_float(text, self.fit.scale);
    text += ", breakdown_point=";
    brimsel_core::append_float(text, self.fit.breakdown_point);
    text += ')';
    return binding::py_str(text);
}

const binding::MethodEntry kMethods[] = {
    binding::method_noargs<RegressionFit, kRegressionFitClass, efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency($self)\n--\n\nEfficiency relative to the Gaussian MLE (from the final-stage loss)."),
    binding::method_noargs<RegressionFit, kRegressionFitClass, variance_body>(
        "asymptotic_variance", "asymptotic_variance($self)\n--\n\nAsymptotic variance ``E[ψ²]/(E[ψ'])²``."),
    binding::method<RegressionFit, kRegressionFitClass, kInfluenceArgs, influence_body>(
        "influence",
        "influence($self, x)\n--\n\nThe influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x``."),
    binding::method<RegressionFit, kRegressionFitClass, kCovarianceArgs, covariance_body>(
        "coef_covariance",
        "coef_covariance($self, x)\n--\n\nApproximate coefficient covariance ``ŝ²·V·(XᵀX)⁻¹`` for the design "
        "``X``."),
};

const binding::GetterEntry kGetters[] = {
    binding::getter<RegressionFit, kRegressionFitClass, coefficients_body>(
        "coefficients", "Estimated coefficients ``β̂`` (a ``p``-vector)."),
    binding::getter<RegressionFit, kRegressionFitClass, scale_body>("scale", "Estimated residual scale ``ŝ``."),
    binding::getter<RegressionFit, kRegressionFitClass, residuals_body>("residuals", "Residuals ``y − Xβ̂``."),
    binding::getter<RegressionFit, kRegressionFitClass, weights_body>(
        "weights", "Final IRLS weights (near 0 for down-weighted outliers)."),
    binding::getter<RegressionFit, kRegressionFitClass, breakdown_body>(
        "breakdown_point", "Asymptotic breakdown point (0 for a plain M-estimator; 0.5 for S/MM)."),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kRegressionFitClass{
    "RegressionFit",
    RegressionFit::kBindingType,
    "A fitted robust regression that can report its sampling theory.\n\n"
    "Returned by :class:`MEstimator`, :class:`SEstimator` and :class:`MMEstimator`.\n\n"
    ".. note::\n"
    "   This object wraps a loss that is not safe to move between threads, so it is\n"
    "   **tied to the thread that created it** and cannot be shared across threads\n"
    "   or sent to another process (e.g. ``multiprocessing``); doing so raises.\n"
    "   Read its arrays out first if you need to move results across threads. The\n"
    "   other fit types (:class:`LtsFit`, scatter fits, …) have no such limit.",
    nullptr,
    kMethods,
    kGetters,
    nullptr,
    binding::repr<RegressionFit, kRegressionFitClass, repr_body>(),
    binding::instance_layout<RegressionFit>(),
    &cell,
};

}  // namespace _tolvane_py::regression
