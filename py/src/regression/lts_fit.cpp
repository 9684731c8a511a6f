// The Python class LtsFit: the result of least trimmed squares.

#include <string>

#include <brimsel_core/float_format.hpp>
#include "regression/coefficient_list.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = LtsFitClass;
using Fit = brimsel::regression::lts::LtsFit;

// Ignores the record and returns an error in place of a value, so every call raises
// NotImplementedError. The method exists so LtsFit answers gaussian_efficiency by name, as
// RegressionFit does.
binding::PyResult<binding::Ref> efficiency_refused(const LtsFit&) {
    return binding::PendingError::lazy(
        PyExc_NotImplementedError,
        "LTS efficiency is not ρ-derivable (its hard trim has no smooth ψ); it is deliberately not reported. "
        "Use MMEstimator for a fit that reports efficiency, or read this fit's coefficients/subset directly.");
}

// Builds text like "LtsFit(coefficients=[…], coverage=…, breakdown_point=…)", with the
// coefficients printed by append_coefficient_list.
std::string repr_of(const LtsFit& self) {
    std::string text = "LtsFit(coefficients=";
    append_coefficient_list(text, self.fit.coefficients);
    // Coverage goes through std::to_string, so its text follows the type of the fit's coverage
    // field, not the float formatting used for breakdown_point.
    text += ", coverage=" + std::to_string(self.fit.coverage) + ", breakdown_point=";
    // append_float writes into text in place, which is why this step is not joined with the +=
    // chain above it.
    brimsel_core::append_float(text, self.fit.breakdown_point);
    text += ')';
    return text;
}

// gaussian_efficiency is a method with no arguments, as on RegressionFit, so calling it the same
// way on either fit type reaches the refusal here rather than an unknown attribute.
const binding::MethodEntry kMethods[] = {
    Self::method_noargs<efficiency_refused>(
        "gaussian_efficiency",
        "Not reported: LTS's Gaussian efficiency is **not** ρ-derivable (a hard\n"
        "0/1 trim has no smooth ψ), unlike an M/S/MM :class:`RegressionFit`. Raises\n``NotImplementedError``."),
};

// Each getter reads a field of the library LtsFit through the record's fit member; subset holds
// the h retained indices and coverage holds h itself.
const binding::GetterEntry kGetters[] = {
    Self::getter<&LtsFit::fit, &Fit::coefficients>("coefficients", "Estimated coefficients."),
    Self::getter<&LtsFit::fit, &Fit::scale>("scale", "Robust residual scale (MAD of the residuals)."),
    Self::getter<&LtsFit::fit, &Fit::residuals>("residuals", "Residuals ``y − Xβ̂`` for all ``n`` observations."),
    Self::getter<&LtsFit::fit, &Fit::subset>(
        "subset", "The retained ``h``-subset: indices of the smallest-residual observations."),
    Self::getter<&LtsFit::fit, &Fit::objective>("objective",
                                                "The LTS objective: Σ of the ``h`` smallest squared residuals."),
    Self::getter<&LtsFit::fit, &Fit::coverage>("coverage", "Coverage ``h``: the number of observations retained."),
    Self::getter<&LtsFit::fit, &Fit::breakdown_point>("breakdown_point", "Breakdown point ``(n − h + 1)/n``."),
};

}  // namespace

// No constructor is set; the repr comes from repr_of above.
const binding::ClassSpec kLtsFitClass{
    .python_name = "LtsFit",
    .binding_type = "_tolvane_py::regression::LtsFit",
    .doc = "A fitted Least Trimmed Squares regression.",
    .methods = kMethods,
    .getters = kGetters,
    .repr = Self::repr<repr_of>(),
    .layout = binding::instance_layout<LtsFit>(),
};

}  // namespace _tolvane_py::regression
