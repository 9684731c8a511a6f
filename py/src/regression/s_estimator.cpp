// The Python class SEstimator: the S-estimator by FAST-S.

#include <cstdint>
#include <optional>

#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"
#include <brimsel/regression/s_estimator.hpp>
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"
#include "loss/loss.hpp"

namespace _tolvane_py::regression {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;
using brimsel_core::Matrix;
using brimsel_core::Vector;

namespace {

using Settings = brimsel::regression::s_estimator::SEstimator<dispatch::AnyLoss>;

constexpr const char* kPositional[] = {"loss"};
constexpr const char* kKeywords[] = {"delta", "n_subsamples", "seed", "tol", "max_iter"};
constexpr ArgSpec kNewArgs{"__new__", "SEstimator", kPositional, 0, kKeywords};
constexpr ArgSpec kFitArgs{"fit", "SEstimator", kFitParameters, 2, {}};

PyResult<Ref> new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kNewArgs, args, kwargs));
    PY_TRY(std::optional<double> delta, parsed.get_optional(1, binding::float_arg));
    PY_TRY(std::uint64_t n_subsamples, parsed.get_or(2, binding::count_arg, std::uint64_t{500}));
    PY_TRY(std::optional<std::uint64_t> seed, parsed.get_optional(3, binding::count_arg));
    PY_TRY(double tol, parsed.get_or(4, binding::float_arg, 1e-8));
    PY_TRY(std::uint64_t max_iter, parsed.get_or(5, binding::count_arg, std::uint64_t{100}));
    PY_TRY(dispatch::AnyLoss loss_function,
           loss::coerce_loss(parsed.object(0), brimsel_core::rho::TukeyBiweight(1.547)));
    return binding::new_instance(
        type, SEstimator{delta, seed, std::move(loss_function), n_subsamples, tol, max_iter});
}

PyResult<Ref> fit_body(const SEstimator& self, const Args& args) {
    PY_TRY(auto fitted, fit_on_arrays(args, [&](const Matrix& x, const Vector& y) {
               // ρ_sup is asked at every fit, also when δ was given.
               const double half_sup = half_rho_sup(self.loss);
               const Settings settings{self.loss,         self.delta.value_or(half_sup),
                                       self.n_subsamples, self.seed.value_or(kSDefaultSeed),
                                       self.tol,          self.max_iter};
               return settings.fit_from_seed(x, y, settings.seed);
           }));
    if (!fitted.ok()) return error::to_py_err(fitted.error());
    return binding::new_instance(kRegressionFitClass, RegressionFit{std::move(fitted).value()});
}

const binding::MethodEntry kMethods[] = {
    binding::method<SEstimator, kSEstimatorClass, kFitArgs, fit_body>("fit", kFitDoc),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kSEstimatorClass{
    "SEstimator",
    "_tolvane_py::regression::SEstimator",
    "S-estimator (FAST-S): 50% breakdown by minimising a robust M-scale of the\n"
    "residuals. Lower efficiency than MM (which builds on it). Reproducible by\n"
    "default; set ``seed`` for a different reproducible run.",
    "(loss=None, *, delta=None, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
    kMethods,
    {},
    &binding::constructor_entry<new_body>,
    nullptr,
    binding::instance_layout<SEstimator>(),
    &cell,
};

}  // namespace _tolvane_py::regression
