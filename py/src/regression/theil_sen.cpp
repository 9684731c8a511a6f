// The Python class TheilSenFit and the module function theil_sen.

#include <string>
#include <vector>

#include <brimsel_core/float_format.hpp>
#include "regression/regression.hpp"
#include <brimsel/regression/theil_sen.hpp>
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"
#include "location/pairwise_constants.hpp"

namespace _tolvane_py::regression {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;

namespace {

// ---- the class -------------------------------------------------------------------

constexpr const char* kX[] = {"x"};
constexpr ArgSpec kPredictArgs{"predict", "TheilSenFit", kX, 1, {}};

PyResult<Ref> slope_body(const TheilSenFit& self) { return binding::py_float(self.slope); }
PyResult<Ref> intercept_body(const TheilSenFit& self) { return binding::py_float(self.intercept); }

PyResult<Ref> predict_body(const TheilSenFit& self, const Args& args) {
    PY_TRY(double x, args.get(0, binding::float_arg));
    const double product = x * self.slope;  // rounded before the sum
    return binding::py_float(product + self.intercept);
}

PyResult<Ref> breakdown_body(const TheilSenFit&) { return binding::py_float(location::kPairwiseBreakdown); }

PyResult<Ref> efficiency_body(const TheilSenFit&) {
    return binding::PendingError::lazy(PyExc_NotImplementedError,
                                       "Theil–Sen's Gaussian efficiency is a known constant but is not "
                                       "ρ-derivable, so it is not reported here; only breakdown_point() is.");
}

PyResult<Ref> repr_body(const TheilSenFit& self) {
    std::string text = "TheilSenFit(slope=";
    brimsel_core::append_float(text, self.slope);
    text += ", intercept=";
    brimsel_core::append_float(text, self.intercept);
    text += ')';
    return binding::py_str(text);
}

const binding::MethodEntry kMethods[] = {
    binding::method<TheilSenFit, kTheilSenFitClass, kPredictArgs, predict_body>(
        "predict", "predict($self, x)\n--\n\nThe predicted response at ``x``."),
    binding::method_noargs<TheilSenFit, kTheilSenFitClass, breakdown_body>(
        "breakdown_point", "breakdown_point($self)\n--\n\nAsymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
    binding::method_noargs<TheilSenFit, kTheilSenFitClass, efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency($self)\n--\n\nNot reported: Theil–Sen's Gaussian efficiency is a known constant but "
        "is\n**not** ρ-derivable, so only :meth:`breakdown_point` is exposed. Raises\n``NotImplementedError``."),
};

const binding::GetterEntry kGetters[] = {
    binding::getter<TheilSenFit, kTheilSenFitClass, slope_body>("slope", "The median-of-pairwise-slopes estimate."),
    binding::getter<TheilSenFit, kTheilSenFitClass, intercept_body>(
        "intercept", "The intercept, ``median(yᵢ − slope·xᵢ)``."),
};

binding::TypeCell cell;

// ---- theil_sen ---------------------------------------------------------------------

constexpr const char* kXY[] = {"x", "y"};
constexpr ArgSpec kTheilSenArgs{"theil_sen", nullptr, kXY, 2, {}};

using Line = brimsel_core::Result<brimsel::regression::theil_sen::TheilSenLine>;

// Converts x, then y, and fits; the two vectors are dropped on return.
PyResult<Line> fit_line(const Args& parsed) {
    PY_TRY(std::vector<double> x, parsed.get(0, binding::sample_arg));
    PY_TRY(std::vector<double> y, parsed.get(1, binding::sample_arg));
    return brimsel::regression::theil_sen::theil_sen(x, y);
}

PyResult<Ref> theil_sen_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kTheilSenArgs, args, kwargs));
    PY_TRY(Line line, fit_line(parsed));
    if (!line.ok()) return error::to_py_err(line.error());
    return binding::new_instance(kTheilSenFitClass, TheilSenFit{line->slope, line->intercept});
}

PyMethodDef kFunctions[] = {
    binding::varargs_def<theil_sen_body>(
        "theil_sen",
        "theil_sen(x, y)\n--\n\nFit a Theil–Sen line (median of pairwise slopes) to paired ``(x, y)`` data."),
};

}  // namespace

const binding::ClassSpec kTheilSenFitClass{
    "TheilSenFit",
    "_tolvane_py::regression::TheilSenFit",
    "A fitted Theil–Sen simple-regression line ``y ≈ intercept + slope·x``.",
    nullptr,
    kMethods,
    kGetters,
    nullptr,
    binding::repr<TheilSenFit, kTheilSenFitClass, repr_body>(),
    binding::instance_layout<TheilSenFit>(),
    &cell,
};

std::span<PyMethodDef> regression_functions() { return kFunctions; }

}  // namespace _tolvane_py::regression
