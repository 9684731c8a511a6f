// The Python class McdFit: the result of FAST-MCD.

#include "multivariate/multivariate.hpp"
#include "multivariate/scatter_methods.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = McdFitClass;
using Fit = lib::mcd::McdFit;

// cutoff and outlier methods come from the shared scatter templates, instantiated for McdFit.
const binding::MethodEntry kMethods[] = {
    Self::method<kCutoffArgs, cutoff_of<McdFit>>(kCutoffDoc),
    Self::method<kOutliersArgs, outliers_of<McdFit>>(kOutliersDoc),
};

// Every getter reaches the library result through McdFit::fit; location, scatter, distances and
// weights describe the reweighted estimate, while raw_location and raw_scatter come from the best
// h-subset before reweighting. breakdown_point follows (n − h + 1)/n, so n = 100 with h = 51 gives
// 0.5.
const binding::GetterEntry kGetters[] = {
    Self::getter<&McdFit::fit, &Fit::location>("location", "Reweighted (RMCD) location: the primary estimate."),
    Self::getter<&McdFit::fit, &Fit::scatter>("scatter", "Reweighted (RMCD) covariance: the primary estimate."),
    Self::getter<&McdFit::fit, &Fit::distances>(
        "distances", "Robust Mahalanobis distances w.r.t. the primary ``(location, scatter)``."),
    Self::getter<&McdFit::fit, &Fit::weights>("weights",
                                              "Reweighting weights (``1`` retained, ``0`` rejected by the χ² cutoff)."),
    Self::getter<&McdFit::fit, &Fit::raw_location>(
        "raw_location", "Raw (consistency-corrected) MCD location: the best ``h``-subset mean."),
    Self::getter<&McdFit::fit, &Fit::raw_scatter>("raw_scatter", "Raw (consistency-corrected) MCD covariance."),
    Self::getter<&McdFit::fit, &Fit::support>("support",
                                              "The retained min-determinant ``h``-subset (ascending indices)."),
    Self::getter<&McdFit::fit, &Fit::coverage>("coverage", "Coverage ``h``."),
    Self::getter<&McdFit::fit, &Fit::objective>("objective",
                                                "The MCD objective: ``log det`` of the raw subset covariance."),
    Self::getter<&McdFit::fit, &Fit::breakdown_point>("breakdown_point", "Breakdown point ``(n − h + 1)/n``."),
};

}  // namespace

// No constructor or repr is set; instances come from Mcd.fit.
const binding::ClassSpec kMcdFitClass{
    .python_name = "McdFit",
    .binding_type = "_tolvane_py::multivariate::McdFit",
    .doc = "A fitted Minimum Covariance Determinant estimate.",
    .methods = kMethods,
    .getters = kGetters,
    .layout = binding::instance_layout<McdFit>(),
};

}  // namespace _tolvane_py::multivariate
