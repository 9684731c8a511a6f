// The Python class MScatter: the M-estimator of location and scatter.

#include <brimsel/multivariate/m_scatter.hpp>
#include "multivariate/fit_arguments.hpp"
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = binding::Class<MScatter, kMScatterClass>;

// The loss is resolved last, so a bad tol or max_iter is reported first.
constexpr auto kNewArgs =
    binding::signature("__new__", binding::arg<&MScatter::loss>("loss"), binding::kw_only,
                       binding::arg<&MScatter::tol>("tol"), binding::arg<&MScatter::max_iter>("max_iter"));

auto run(const MScatter& self, const brimsel_core::Matrix& x) {
    const lib::m_scatter::MScatter<dispatch::AnyLoss> settings{self.loss, self.tol, self.max_iter};
    return settings.fit(x);
}

const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, ScatterFitClass>(kFitDoc)};

}  // namespace

const binding::ClassSpec kMScatterClass{
    .python_name = "MScatter",
    .binding_type = "_tolvane_py::multivariate::MScatter",
    .doc =
        "A monotone M-estimator of location and scatter (low breakdown ≈ ``1/(p+1)``;\n"
        "the multivariate analogue of regression M-estimation). ``loss`` defaults to\nHuber.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<MScatter>(),
};

}  // namespace _tolvane_py::multivariate
