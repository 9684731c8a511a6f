// The Python class TheilSenFit and the module function theil_sen.

#include <string>
#include <vector>

#include <brimsel/location/pairwise_constants.hpp>
#include <brimsel/regression/theil_sen.hpp>
#include <brimsel_core/float_format.hpp>
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

using binding::PyResult;
using binding::Ref;

namespace {

// ---- the class -------------------------------------------------------------------

using Self = binding::Class<TheilSenFit, kTheilSenFitClass>;

// predict takes a single double named x, so a non-number is refused before predict_at runs.
constexpr auto kPredictArgs = binding::signature("predict", binding::arg<double>("x"));

// Evaluates intercept + slope·x; for slope 2, intercept 1 and x 3 it gives 6 + 1 = 7.
double predict_at(const TheilSenFit& self, double x) {
    const double product = x * self.slope;  // rounded before the sum
    return product + self.intercept;
}

// The fit is ignored: every TheilSenFit reports the same library constant.
double breakdown_of(const TheilSenFit&) { return brimsel::location::kPairwiseBreakdown; }

// Never returns a value: each call yields a lazily built NotImplementedError, so
// gaussian_efficiency always raises.
PyResult<Ref> efficiency_refused(const TheilSenFit&) {
    return binding::PendingError::lazy(PyExc_NotImplementedError,
                                       "Theil–Sen's Gaussian efficiency is a known constant but is not "
                                       "ρ-derivable, so it is not reported here; only breakdown_point() is.");
}

// Both numbers go through the shared append_float formatter, giving "TheilSenFit(slope=…,
// intercept=…)".
std::string repr_of(const TheilSenFit& self) {
    std::string text = "TheilSenFit(slope=";
    brimsel_core::append_float(text, self.slope);
    text += ", intercept=";
    brimsel_core::append_float(text, self.intercept);
    text += ')';
    return text;
}

// predict takes its Python name from kPredictArgs; the two no-argument methods are named here.
const binding::MethodEntry kMethods[] = {
    Self::method<kPredictArgs, predict_at>("The predicted response at ``x``."),
    Self::method_noargs<breakdown_of>("breakdown_point", "Asymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
    Self::method_noargs<efficiency_refused>(
        "gaussian_efficiency",
        "Not reported: Theil–Sen's Gaussian efficiency is a known constant but is\n"
        "**not** ρ-derivable, so only :meth:`breakdown_point` is exposed. Raises\n``NotImplementedError``."),
};

const binding::GetterEntry kGetters[] = {
    Self::getter<&TheilSenFit::slope>("slope", "The median-of-pairwise-slopes estimate."),
    Self::getter<&TheilSenFit::intercept>("intercept", "The intercept, ``median(yᵢ − slope·xᵢ)``."),
};

// ---- theil_sen ---------------------------------------------------------------------

constexpr auto kTheilSenArgs =
    binding::signature("theil_sen", binding::arg<std::vector<double>>("x"), binding::arg<std::vector<double>>("y"));

// If the library rejects x and y, PY_TRY returns its error as a pending Python exception.
// Otherwise only slope and intercept are copied into a new TheilSenFit.
PyResult<Ref> theil_sen_of(const std::vector<double>& x, const std::vector<double>& y) {
    PY_TRY(auto line, binding::library_result(brimsel::regression::theil_sen::theil_sen(x, y)));
    return Self::wrap(TheilSenFit{line.slope, line.intercept});
}

PyMethodDef kFunctions[] = {
    binding::function<kTheilSenArgs, theil_sen_of>(
        "Fit a Theil–Sen line (median of pairwise slopes) to paired ``(x, y)`` data."),
};

}  // namespace

// Defined outside the anonymous namespace because Self names it, and other translation units refer
// to it.
const binding::ClassSpec kTheilSenFitClass{
    .python_name = "TheilSenFit",
    .binding_type = "_tolvane_py::regression::TheilSenFit",
    .doc = "A fitted Theil–Sen simple-regression line ``y ≈ intercept + slope·x``.",
    .methods = kMethods,
    .getters = kGetters,
    .repr = Self::repr<repr_of>(),
    .layout = binding::instance_layout<TheilSenFit>(),
};

// The span covers kFunctions, whose single entry is theil_sen.
std::span<PyMethodDef> regression_functions() { return kFunctions; }

}  // namespace _tolvane_py::regression
