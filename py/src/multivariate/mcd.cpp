// The Python class Mcd: FAST-MCD with reweighting.

#include <brimsel/multivariate/mcd.hpp>
#include "multivariate/fit_arguments.hpp"
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = binding::Class<Mcd, kMcdClass>;

// Every parameter is keyword-only and binds to the Mcd field it names; there are no positional
// arguments.
constexpr auto kNewArgs = binding::signature("__new__", binding::kw_only, binding::arg<&Mcd::coverage>("coverage"),
                                             binding::arg<&Mcd::n_subsamples>("n_subsamples"),
                                             binding::arg<&Mcd::reweight>("reweight"), binding::arg<&Mcd::seed>("seed"),
                                             binding::arg<&Mcd::tol>("tol"), binding::arg<&Mcd::max_iter>("max_iter"));

// The library settings are rebuilt from the stored fields on each fit call.
auto run(const Mcd& self, const brimsel_core::Matrix& x) {
    // Brace-initialised by position, so the order must match lib::mcd::Mcd's members; the
    // reweighting quantile is a fixed constant not exposed to Python, and an unset seed becomes
    // kMcdDefaultSeed, so fits without a seed repeat exactly.
    const lib::mcd::Mcd settings{
        self.coverage, self.n_subsamples, kMcdReweightQuantile, self.seed.value_or(kMcdDefaultSeed),
        self.tol,      self.max_iter,     self.reweight};
    // Self::fit wraps whatever this returns as an McdFit instance.
    return settings.fit(x);
}

// Shares the x parameter and docstring with the other multivariate estimators.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, McdFitClass>(kFitDoc)};

}  // namespace

// Has a constructor from kNewArgs but no getters, so the settings are not readable back from
// Python.
const binding::ClassSpec kMcdClass{
    .python_name = "Mcd",
    .binding_type = "_tolvane_py::multivariate::Mcd",
    .doc =
        "FAST-MCD: affine-equivariant, 50%-breakdown robust covariance, reweighted\n"
        "(RMCD) by default. Reproducible by default; set ``seed`` for another run.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<Mcd>(),
};

}  // namespace _tolvane_py::multivariate
