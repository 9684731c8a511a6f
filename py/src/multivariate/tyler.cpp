// The Python class Tyler: Tyler's shape estimator about a given or median centre.

#include <utility>
#include <vector>

#include <brimsel/multivariate/tyler.hpp>
#include "multivariate/fit_arguments.hpp"
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

namespace {

using Self = binding::Class<Tyler, kTylerClass>;

// binding::kw_only comes first, so every Tyler argument, location included, must be passed by
// keyword.
constexpr auto kNewArgs =
    binding::signature("__new__", binding::kw_only, binding::arg<&Tyler::location>("location"),
                       binding::arg<&Tyler::tol>("tol"), binding::arg<&Tyler::max_iter>("max_iter"));

auto run(const Tyler& self, const brimsel_core::Matrix& x) {
    // Settings start with no location, so when the caller gave none the library chooses the
    // centre.
    lib::tyler::Tyler settings{std::nullopt, self.tol, self.max_iter};
    if (self.location) {
        const std::vector<double>& centre = *self.location;
        // The vector's unsigned size is cast to Eigen's signed index before mapping.
        const auto size = static_cast<Eigen::Index>(centre.size());
        // The Map views the vector stored in self without copying it; self outlives this call, so
        // the view stays valid through fit. Checking its length against x's columns is left to the
        // library.
        settings = lib::tyler::location(std::move(settings), brimsel_core::Vector::Map(centre.data(), size));
    }
    return settings.fit(x);
}

// fit returns a TylerFit wrapper rather than a ScatterFit, because the result carries a shape, not
// a scatter.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, TylerFitClass>(kFitDoc)};

}  // namespace

const binding::ClassSpec kTylerClass{
    .python_name = "Tyler",
    .binding_type = "_tolvane_py::multivariate::Tyler",
    .doc =
        "Tyler's distribution-free M-estimator of *shape* (unit determinant). A robust\n"
        "centre may be supplied via ``location``; the default is the coordinatewise\nmedian.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<Tyler>(),
};

}  // namespace _tolvane_py::multivariate
