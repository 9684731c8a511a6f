// The Python class LtsFit: the result of least trimmed squares.

#include <string>

#include "regression/coefficient_list.hpp"
#include <brimsel_core/float_format.hpp>
#include "regression/regression.hpp"
#include "binding/convert.hpp"
#include "binding/array_args.hpp"

namespace _tolvane_py::regression {

using binding::PyResult;
using binding::Ref;

namespace {

PyResult<Ref> coefficients_body(const LtsFit& self) { return binding::py_array(self.fit.coefficients); }
PyResult<Ref> scale_body(const LtsFit& self) { return binding::py_float(self.fit.scale); }
PyResult<Ref> residuals_body(const LtsFit& self) { return binding::py_array(self.fit.residuals); }
PyResult<Ref> subset_body(const LtsFit& self) { return binding::py_count_list(self.fit.subset); }
PyResult<Ref> objective_body(const LtsFit& self) { return binding::py_float(self.fit.objective); }
PyResult<Ref> coverage_body(const LtsFit& self) { return binding::py_count(self.fit.coverage); }
PyResult<Ref> breakdown_body(const LtsFit& self) { return binding::py_float(self.fit.breakdown_point); }

PyResult<Ref> efficiency_body(const LtsFit&) {
    return binding::PendingError::lazy(
        PyExc_NotImplementedError,
        "LTS efficiency is not ρ-derivable (its hard trim has no smooth ψ); it is deliberately not reported. "
        "Use MMEstimator for a fit that reports efficiency, or read this fit's coefficients/subset directly.");
}

PyResult<Ref> repr_body(const LtsFit& self) {
    std::string text = "LtsFit(coefficients=";
    append_coefficient_list(text, self.fit.coefficients);
    text += ", coverage=" + std::to_string(self.fit.coverage) + ", breakdown_point=";
    brimsel_core::append_float(text, self.fit.breakdown_point);
    text += ')';
    return binding::py_str(text);
}

const binding::MethodEntry kMethods[] = {
    binding::method_noargs<LtsFit, kLtsFitClass, efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency($self)\n--\n\nNot reported: LTS's Gaussian efficiency is **not** ρ-derivable (a hard\n"
        "0/1 trim has no smooth ψ), unlike an M/S/MM :class:`RegressionFit`. Raises\n``NotImplementedError``."),
};

const binding::GetterEntry kGetters[] = {
    binding::getter<LtsFit, kLtsFitClass, coefficients_body>("coefficients", "Estimated coefficients."),
    binding::getter<LtsFit, kLtsFitClass, scale_body>("scale", "Robust residual scale (MAD of the residuals)."),
    binding::getter<LtsFit, kLtsFitClass, residuals_body>(
        "residuals", "Residuals ``y − Xβ̂`` for all ``n`` observations."),
    binding::getter<LtsFit, kLtsFitClass, subset_body>(
        "subset", "The retained ``h``-subset: indices of the smallest-residual observations."),
    binding::getter<LtsFit, kLtsFitClass, objective_body>(
        "objective", "The LTS objective: Σ of the ``h`` smallest squared residuals."),
    binding::getter<LtsFit, kLtsFitClass, coverage_body>(
        "coverage", "Coverage ``h``: the number of observations retained."),
    binding::getter<LtsFit, kLtsFitClass, breakdown_body>("breakdown_point", "Breakdown point ``(n − h + 1)/n``."),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kLtsFitClass{
    "LtsFit",
    "_tolvane_py::regression::LtsFit",
    "A fitted Least Trimmed Squares regression.",
    nullptr,
    kMethods,
    kGetters,
    nullptr,
    binding::repr<LtsFit, kLtsFitClass, repr_body>(),
    binding::instance_layout<LtsFit>(),
    &cell,
};

}  // namespace _tolvane_py::regression
