// The Python class ScatterFit: the result of OGK and of the M-estimator of scatter.

#include "multivariate/multivariate.hpp"
#include "multivariate/scatter_methods.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = ScatterFitClass;
using Fit = lib::ScatterFit;

// Both methods come from the shared templates in scatter_methods.hpp, instantiated here for
// ScatterFit; the cut-off takes p from the order of the fitted scatter matrix.
const binding::MethodEntry kMethods[] = {
    Self::method<kCutoffArgs, cutoff_of<ScatterFit>>(kCutoffDoc),
    Self::method<kOutliersArgs, outliers_of<ScatterFit>>(kOutliersDoc),
};

// Each getter reaches through two member pointers: first the record's fit, then the field of the
// library result.
const binding::GetterEntry kGetters[] = {
    Self::getter<&ScatterFit::fit, &Fit::location>("location", "Robust location estimate ``μ̂`` (a ``p``-vector)."),
    Self::getter<&ScatterFit::fit, &Fit::scatter>("scatter",
                                                  "Robust scatter (covariance) estimate ``Σ̂`` (``p × p``, SPD)."),
    Self::getter<&ScatterFit::fit, &Fit::distances>("distances", "Robust Mahalanobis distances of the fitted rows."),
    Self::getter<&ScatterFit::fit, &Fit::weights>("weights", "Final per-observation weights."),
};

}  // namespace

// No constructor is given, unlike the estimator classes, which each set one.
const binding::ClassSpec kScatterFitClass{
    .python_name = "ScatterFit",
    .binding_type = "_tolvane_py::multivariate::ScatterFit",
    .doc = "A fitted robust location–scatter pair (shared by :class:`Ogk` and\n:class:`MScatter`).",
    .methods = kMethods,
    .getters = kGetters,
    .layout = binding::instance_layout<ScatterFit>(),
};

}  // namespace _tolvane_py::multivariate
