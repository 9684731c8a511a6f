// The module functions m_location, trimmed_mean, winsorized_mean and hodges_lehmann.

#include <cstdint>
#include <vector>

#include <brimsel/location/hodges_lehmann.hpp>
#include <brimsel/location/m_location.hpp>
#include <brimsel/location/trimmed.hpp>
#include "location/location.hpp"
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"
#include "estimator/defaults.hpp"
#include "loss/loss.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py::location {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;

namespace {

constexpr const char* kMLocationPositional[] = {"data", "loss", "scale"};
constexpr const char* kMLocationKeywords[] = {"tol", "max_iter"};
constexpr const char* kDataAlpha[] = {"data", "alpha"};
constexpr const char* kData[] = {"data"};
constexpr ArgSpec kMLocationArgs{"m_location", nullptr, kMLocationPositional, 1, kMLocationKeywords};
constexpr ArgSpec kTrimmedArgs{"trimmed_mean", nullptr, kDataAlpha, 2, {}};
constexpr ArgSpec kWinsorizedArgs{"winsorized_mean", nullptr, kDataAlpha, 2, {}};
constexpr ArgSpec kHodgesLehmannArgs{"hodges_lehmann", nullptr, kData, 1, {}};

PyResult<Ref> m_location_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kMLocationArgs, args, kwargs));
    PY_TRY(std::vector<double> data, parsed.get(0, binding::sample_arg));
    PY_TRY(double tol, parsed.get_or(3, binding::float_arg, estimator::kTol));
    PY_TRY(std::uint64_t max_iter, parsed.get_or(4, binding::count_arg, estimator::kMaxIter));
    // Loss and scale come last, so a bad data, tol or max_iter is reported first.
    PY_TRY(dispatch::AnyLoss loss_function, loss::coerce_loss(parsed.object(1), brimsel_core::rho::Huber(brimsel_core::rho::kHuberDefaultK)));
    PY_TRY(dispatch::AnyScale scale_estimator,
           scale::coerce_scale(parsed.object(2), brimsel_core::scale::Mad(brimsel_core::scale::kMadConsistency)));

    const brimsel::location::MLocationOptions options{tol, max_iter};
    brimsel_core::Result<brimsel::location::LocationFit> fit =
        brimsel::location::m_location(data, loss_function, scale_estimator, options);
    if (!fit.ok()) return error::to_py_err(fit.error());
    return binding::new_instance(kLocationFitClass, LocationFit{fit->estimate, fit->scale, fit->iters});
}

using MeanFunction = brimsel_core::Result<double> (*)(std::span<const double>, double);

PyResult<Ref> mean_with_alpha(const ArgSpec& spec, MeanFunction mean, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(spec, args, kwargs));
    PY_TRY(std::vector<double> data, parsed.get(0, binding::sample_arg));
    PY_TRY(double alpha, parsed.get(1, binding::float_arg));
    brimsel_core::Result<double> value = mean(data, alpha);
    if (!value.ok()) return error::to_py_err(value.error());
    return binding::py_float(value.value());
}

PyResult<Ref> trimmed_mean_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return mean_with_alpha(kTrimmedArgs, &brimsel::location::trimmed_mean, args, kwargs);
}

PyResult<Ref> winsorized_mean_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return mean_with_alpha(kWinsorizedArgs, &brimsel::location::winsorized_mean, args, kwargs);
}

PyResult<Ref> hodges_lehmann_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kHodgesLehmannArgs, args, kwargs));
    PY_TRY(std::vector<double> data, parsed.get(0, binding::sample_arg));
    brimsel_core::Result<double> estimate = brimsel::location::hodges_lehmann(data);
    if (!estimate.ok()) return error::to_py_err(estimate.error());
    return binding::new_instance(kHodgesLehmannFitClass, HodgesLehmannFit{estimate.value()});
}

PyMethodDef kFunctions[] = {
    binding::varargs_def<m_location_body>(
        "m_location",
        "m_location(data, loss=None, scale=None, *, tol=1e-8, max_iter=100)\n--\n\n"
        "M-estimate of location by IRLS: iterate ``θ ← Σ wᵢxᵢ / Σ wᵢ`` with\n"
        "``wᵢ = loss.weight((xᵢ − θ)/s)`` until convergence.\n\n"
        "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD."),
    binding::varargs_def<trimmed_mean_body>(
        "trimmed_mean",
        "trimmed_mean(data, alpha)\n--\n\n"
        "The ``alpha``-trimmed mean (drop the lowest and highest ``alpha`` fraction);\n"
        "``alpha ∈ [0, 0.5)``."),
    binding::varargs_def<winsorized_mean_body>(
        "winsorized_mean",
        "winsorized_mean(data, alpha)\n--\n\n"
        "The ``alpha``-Winsorized mean (clamp the tails instead of dropping them);\n"
        "``alpha ∈ [0, 0.5)``."),
    binding::varargs_def<hodges_lehmann_body>(
        "hodges_lehmann",
        "hodges_lehmann(data)\n--\n\n"
        "The Hodges–Lehmann location estimate: the median of the Walsh averages\n"
        "``(xᵢ + xⱼ)/2`` over ``i ≤ j``."),
};

}  // namespace

std::span<PyMethodDef> location_functions() { return kFunctions; }

}  // namespace _tolvane_py::location
