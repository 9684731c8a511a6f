// The Python class MEstimator: regression M-estimation by IRLS.

#include <cstdint>

#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"
#include <brimsel/regression/m_estimator.hpp>
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"
#include "loss/loss.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py::regression {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;
using brimsel_core::Matrix;
using brimsel_core::Vector;

namespace {

using Settings = brimsel::regression::m_estimator::MEstimator<dispatch::AnyLoss, dispatch::AnyScale>;

constexpr const char* kPositional[] = {"loss", "scale"};
constexpr const char* kKeywords[] = {"tol", "max_iter"};
constexpr ArgSpec kNewArgs{"__new__", "MEstimator", kPositional, 0, kKeywords};
constexpr ArgSpec kFitArgs{"fit", "MEstimator", kFitParameters, 2, {}};

PyResult<Ref> new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kNewArgs, args, kwargs));
    PY_TRY(double tol, parsed.get_or(2, binding::float_arg, 1e-8));
    PY_TRY(std::uint64_t max_iter, parsed.get_or(3, binding::count_arg, std::uint64_t{100}));
    PY_TRY(dispatch::AnyLoss loss_function, loss::coerce_loss(parsed.object(0), brimsel_core::rho::Huber(1.345)));
    PY_TRY(dispatch::AnyScale scale_estimator,
           scale::coerce_scale(parsed.object(1), brimsel_core::scale::Mad(brimsel_core::scale::kMadConsistency)));
    return binding::new_instance(
        type, MEstimator{std::move(scale_estimator), std::move(loss_function), tol, max_iter});
}

PyResult<Ref> fit_body(const MEstimator& self, const Args& args) {
    PY_TRY(auto fitted, fit_on_arrays(args, [&](const Matrix& x, const Vector& y) {
               const Settings settings{self.scale, self.loss, self.tol, self.max_iter};
               return settings.fit(x, y);
           }));
    if (!fitted.ok()) return error::to_py_err(fitted.error());
    return binding::new_instance(kRegressionFitClass, RegressionFit{std::move(fitted).value()});
}

const binding::MethodEntry kMethods[] = {
    binding::method<MEstimator, kMEstimatorClass, kFitArgs, fit_body>("fit", kFitDoc),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kMEstimatorClass{
    "MEstimator",
    "_tolvane_py::regression::MEstimator",
    "Regression M-estimator (IRLS). Convex/unique for a monotone loss, but has\n"
    "**0 breakdown** against leverage; reach for :class:`MMEstimator` when\n"
    "outliers may also sit in ``X``.\n\n"
    "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD.",
    "(loss=None, scale=None, *, tol=1e-8, max_iter=100)",
    kMethods,
    {},
    &binding::constructor_entry<new_body>,
    nullptr,
    binding::instance_layout<MEstimator>(),
    &cell,
};

}  // namespace _tolvane_py::regression
