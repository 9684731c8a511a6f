// The Python class TylerFit: the result of Tyler's shape estimator.

#include <vector>

#include <brimsel/multivariate/tyler.hpp>
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = TylerFitClass;
using Fit = lib::tyler::TylerFit;

// The method's Python name spells out its χ²-radial assumption; its only argument is the quantile.
constexpr auto kChi2RadialArgs = binding::signature("outliers_assuming_chi2_radial", binding::arg<double>("quantile"));

// Passes the whole library fit, so the library can use its location, shape and distances together.
std::vector<bool> chi2_radial_outliers_of(const TylerFit& self, double quantile) {
    return lib::tyler::outliers_assuming_chi2_radial(self.fit, quantile);
}

// Unlike ScatterFit, this class gets neither distance_cutoff nor outliers from
// scatter_methods.hpp; this opt-in method is its only flagging method.
const binding::MethodEntry kMethods[] = {
    Self::method<kChi2RadialArgs, chi2_radial_outliers_of>(
        "Flag outliers assuming a χ²-radial (e.g. Gaussian) model, an opt-in that\n"
        "disregards the unidentified scale; for distribution-free use, threshold\n:attr:`distances` directly."),
};

// The getters expose location, shape and distances; the scale, which the shape leaves
// unidentified, has no getter.
const binding::GetterEntry kGetters[] = {
    Self::getter<&TylerFit::fit, &Fit::location>("location", "The robust centre ``μ̂``."),
    Self::getter<&TylerFit::fit, &Fit::shape>("shape", "The unit-determinant shape matrix ``V̂`` (``det V̂ = 1``)."),
    Self::getter<&TylerFit::fit, &Fit::distances>(
        "distances", "Robust distances from the shape (good for ranking, not χ²-calibrated)."),
};

}  // namespace

// No repr is set, unlike RegressionFit and LtsFit, which build their own text.
const binding::ClassSpec kTylerFitClass{
    .python_name = "TylerFit",
    .binding_type = "_tolvane_py::multivariate::TylerFit",
    .doc = "A fitted Tyler shape estimate (shape only; distances rank but are not\nχ²-calibrated).",
    .methods = kMethods,
    .getters = kGetters,
    .layout = binding::instance_layout<TylerFit>(),
};

}  // namespace _tolvane_py::multivariate
