// The Python class Ogk: the orthogonalised Gnanadesikan–Kettenring estimator.

#include <brimsel/multivariate/ogk.hpp>
#include "multivariate/fit_arguments.hpp"
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = binding::Class<Ogk, kOgkClass>;

// The scale is resolved last, so a bad n_iter or reweight is reported first.
constexpr auto kNewArgs =
    binding::signature("__new__", binding::arg<&Ogk::scale>("scale"), binding::kw_only,
                       binding::arg<&Ogk::n_iter>("n_iter"), binding::arg<&Ogk::reweight>("reweight"));

auto run(const Ogk& self, const brimsel_core::Matrix& x) {
    const lib::ogk::Ogk<dispatch::AnyScale> settings{self.scale, self.n_iter, kOgkReweightQuantile, self.reweight};
    return settings.fit(x);
}

const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, ScatterFitClass>(kFitDoc)};

}  // namespace

const binding::ClassSpec kOgkClass{
    .python_name = "Ogk",
    .binding_type = "_tolvane_py::multivariate::Ogk",
    .doc = "OGK: a fast, deterministic, positive-definite robust covariance. ``scale``\ndefaults to ``Qn``.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<Ogk>(),
};

}  // namespace _tolvane_py::multivariate
