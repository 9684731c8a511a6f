// The Python class Lts: least trimmed squares by FAST-LTS.

#include <brimsel/regression/lts.hpp>
#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = binding::Class<Lts, kLtsClass>;

// kw_only comes first, so every Lts argument must be passed by keyword.
constexpr auto kNewArgs =
    binding::signature("__new__", binding::kw_only, binding::arg<&Lts::coverage>("coverage"),
                       binding::arg<&Lts::n_subsamples>("n_subsamples"), binding::arg<&Lts::seed>("seed"),
                       binding::arg<&Lts::tol>("tol"), binding::arg<&Lts::max_iter>("max_iter"));

auto run(const Lts& self, const brimsel_core::Matrix& x, const brimsel_core::Vector& y) {
    // An unset coverage goes to the library still unset; an unset seed becomes kLtsDefaultSeed, so
    // two unseeded fits use the same seed.
    const brimsel::regression::lts::Lts settings{self.coverage, self.n_subsamples, self.seed.value_or(kLtsDefaultSeed),
                                                 self.tol, self.max_iter};
    // The settings are rebuilt from the stored arguments at every call, so a fit never sees state
    // left by an earlier one.
    return settings.fit(x, y);
}

// fit returns an LtsFit, not the RegressionFit shared by the M-, S- and MM-estimators.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, LtsFitClass>(kFitDoc)};

}  // namespace

const binding::ClassSpec kLtsClass{
    .python_name = "Lts",
    .binding_type = "_tolvane_py::regression::Lts",
    .doc =
        "Least Trimmed Squares (FAST-LTS): a high-breakdown initializer that minimises\n"
        "the sum of the ``h`` smallest squared residuals.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<Lts>(),
};

}  // namespace _tolvane_py::regression
