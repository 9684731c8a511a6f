// The Python class MMEstimator: an S stage, then a fixed-scale M step.

#include <cstdint>
#include <optional>

#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"
#include <brimsel/regression/mm_estimator.hpp>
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

using SStage = brimsel::regression::s_estimator::SEstimator<dispatch::AnyLoss>;
using Settings = brimsel::regression::mm_estimator::MMEstimator<dispatch::AnyLoss, dispatch::AnyLoss>;

// The S stage always runs with these, whatever the caller set for the M step.
constexpr double kSStageTol = 1e-8;
constexpr std::uint64_t kSStageMaxIter = 100;

constexpr const char* kPositional[] = {"s_loss", "m_loss"};
constexpr const char* kKeywords[] = {"n_subsamples", "seed", "tol", "max_iter"};
constexpr ArgSpec kNewArgs{"__new__", "MMEstimator", kPositional, 0, kKeywords};
constexpr ArgSpec kFitArgs{"fit", "MMEstimator", kFitParameters, 2, {}};

PyResult<Ref> new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kNewArgs, args, kwargs));
    PY_TRY(std::uint64_t n_subsamples, parsed.get_or(2, binding::count_arg, std::uint64_t{500}));
    PY_TRY(std::optional<std::uint64_t> seed, parsed.get_optional(3, binding::count_arg));
    PY_TRY(double tol, parsed.get_or(4, binding::float_arg, 1e-8));
    PY_TRY(std::uint64_t max_iter, parsed.get_or(5, binding::count_arg, std::uint64_t{100}));
    PY_TRY(dispatch::AnyLoss s_loss, loss::coerce_loss(parsed.object(0), brimsel_core::rho::TukeyBiweight(1.547)));
    PY_TRY(dispatch::AnyLoss m_loss, loss::coerce_loss(parsed.object(1), brimsel_core::rho::TukeyBiweight(4.685)));
    return binding::new_instance(
        type, MMEstimator{seed, std::move(s_loss), std::move(m_loss), n_subsamples, tol, max_iter});
}

PyResult<Ref> fit_body(const MMEstimator& self, const Args& args) {
    PY_TRY(auto fitted, fit_on_arrays(args, [&](const Matrix& x, const Vector& y) {
               const SStage s_stage{self.s_loss,         half_rho_sup(self.s_loss),
                                    self.n_subsamples,   self.seed.value_or(kSDefaultSeed),
                                    kSStageTol,          kSStageMaxIter};
               const Settings settings{s_stage, self.m_loss, self.tol, self.max_iter};
               return settings.fit(x, y);
           }));
    if (!fitted.ok()) return error::to_py_err(fitted.error());
    return binding::new_instance(kRegressionFitClass, RegressionFit{std::move(fitted).value()});
}

const binding::MethodEntry kMethods[] = {
    binding::method<MMEstimator, kMMEstimatorClass, kFitArgs, fit_body>("fit", kFitDoc),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kMMEstimatorClass{
    "MMEstimator",
    "_tolvane_py::regression::MMEstimator",
    "MM-estimator (the default of widely used robust-regression software): an S-stage init + a redescending\n"
    "fixed-scale M-step, giving 50% breakdown **and** ≈ 95% efficiency. Start here\n"
    "for regression when contamination may sit in ``X`` as well as ``y``.",
    "(s_loss=None, m_loss=None, *, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
    kMethods,
    {},
    &binding::constructor_entry<new_body>,
    nullptr,
    binding::instance_layout<MMEstimator>(),
    &cell,
};

}  // namespace _tolvane_py::regression
