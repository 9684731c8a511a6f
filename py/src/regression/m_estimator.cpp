// The Python class MEstimator: regression M-estimation by IRLS.

#include <brimsel/regression/m_estimator.hpp>
#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = binding::Class<MEstimator, kMEstimatorClass>;
using Settings = brimsel::regression::m_estimator::MEstimator<dispatch::AnyLoss, dispatch::AnyScale>;

// loss and scale may be passed by position in that order; tol and max_iter must be passed by
// keyword.
constexpr auto kNewArgs = binding::signature(
    "__new__", binding::arg<&MEstimator::loss>("loss"), binding::arg<&MEstimator::scale>("scale"), binding::kw_only,
    binding::arg<&MEstimator::tol>("tol"), binding::arg<&MEstimator::max_iter>("max_iter"));

auto run(const MEstimator& self, const brimsel_core::Matrix& x, const brimsel_core::Vector& y) {
    // The library settings take the scale before the loss, the reverse of the Python argument
    // order, so swapping these two would hand each the other's slot.
    return Settings{self.scale, self.loss, self.tol, self.max_iter}.fit(x, y);
}

// fit returns a RegressionFit, the same result class as SEstimator and MMEstimator.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, RegressionFitClass>(kFitDoc)};

}  // namespace

// The defaults named in the doc are those set on the MEstimator struct's fields.
const binding::ClassSpec kMEstimatorClass{
    .python_name = "MEstimator",
    .binding_type = "_tolvane_py::regression::MEstimator",
    .doc =
        "Regression M-estimator (IRLS). Convex/unique for a monotone loss, but has\n"
        "**0 breakdown** against leverage; reach for :class:`MMEstimator` when\n"
        "outliers may also sit in ``X``.\n\n"
        "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<MEstimator>(),
};

}  // namespace _tolvane_py::regression
