// The module functions m_location, trimmed_mean, winsorized_mean and hodges_lehmann.

#include <cstdint>
#include <vector>

#include <brimsel/location/hodges_lehmann.hpp>
#include <brimsel/location/m_location.hpp>
#include <brimsel/location/trimmed.hpp>
#include "estimator/defaults.hpp"
#include "location/location.hpp"
#include "loss/loss.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py::location {

using binding::PyResult;
using binding::Ref;
using dispatch::AnyLoss;
using dispatch::AnyScale;
using Sample = std::vector<double>;

namespace {

// Loss and scale are resolved last, so a bad data, tol or max_iter is reported first.
const auto kMLocationArgs = binding::signature(
    "m_location", binding::arg<Sample>("data"),
    binding::arg("loss", AnyLoss(brimsel_core::rho::Huber(brimsel_core::rho::kHuberDefaultK))),
    binding::arg("scale", AnyScale(brimsel_core::scale::Mad(brimsel_core::scale::kMadConsistency))), binding::kw_only,
    binding::arg("tol", estimator::kTol), binding::arg("max_iter", estimator::kMaxIter));
// alpha is a required positional float with no default, and nothing in this file checks its range;
// any rejection comes back in the library call's Result.
constexpr auto kTrimmedArgs =
    binding::signature("trimmed_mean", binding::arg<Sample>("data"), binding::arg<double>("alpha"));
constexpr auto kWinsorizedArgs =
    binding::signature("winsorized_mean", binding::arg<Sample>("data"), binding::arg<double>("alpha"));
// Takes only the sample; there are no tuning parameters.
constexpr auto kHodgesLehmannArgs = binding::signature("hodges_lehmann", binding::arg<Sample>("data"));

// Copies the library fit field by field into a LocationFit; a library error returns early through
// PY_TRY, before any Python object exists.
PyResult<Ref> m_location_of(const Sample& data, const AnyLoss& loss, const AnyScale& scale, double tol,
                            std::uint64_t max_iter) {
    // Brace-initialised by position, so tol and max_iter must stay in the order of
    // MLocationOptions' members.
    const brimsel::location::MLocationOptions options{tol, max_iter};
    // tol and max_iter are passed through unchanged here; the library call's Result carries any
    // error, which library_result turns into the Python-side error.
    PY_TRY(auto fit, binding::library_result(brimsel::location::m_location(data, loss, scale, options)));
    return binding::new_instance(kLocationFitClass, LocationFit{fit.estimate, fit.scale, fit.iters});
}

// Returns the library Result as is; the binding accepts a plain Result<double>, whereas the two
// functions that return a fit object must build the instance themselves.
brimsel_core::Result<double> trimmed_mean_of(const Sample& data, double alpha) {
    return brimsel::location::trimmed_mean(data, alpha);
}

brimsel_core::Result<double> winsorized_mean_of(const Sample& data, double alpha) {
    return brimsel::location::winsorized_mean(data, alpha);
}

// Same shape as m_location_of: a library error leaves through PY_TRY, otherwise the single
// estimate is wrapped in a new HodgesLehmannFit.
PyResult<Ref> hodges_lehmann_of(const Sample& data) {
    PY_TRY(double estimate, binding::library_result(brimsel::location::hodges_lehmann(data)));
    return binding::new_instance(kHodgesLehmannFitClass, HodgesLehmannFit{estimate});
}

// Only docstrings are given; each function's Python name comes from the first argument of its
// signature, and this order is the registration order declared in location.hpp.
PyMethodDef kFunctions[] = {
    binding::function<kMLocationArgs, m_location_of>(
        "M-estimate of location by IRLS: iterate ``θ ← Σ wᵢxᵢ / Σ wᵢ`` with\n"
        "``wᵢ = loss.weight((xᵢ − θ)/s)`` until convergence.\n\n"
        "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD."),
    binding::function<kTrimmedArgs, trimmed_mean_of>(
        "The ``alpha``-trimmed mean (drop the lowest and highest ``alpha`` fraction);\n"
        "``alpha ∈ [0, 0.5)``."),
    binding::function<kWinsorizedArgs, winsorized_mean_of>(
        "The ``alpha``-Winsorized mean (clamp the tails instead of dropping them);\n"
        "``alpha ∈ [0, 0.5)``."),
    binding::function<kHodgesLehmannArgs, hodges_lehmann_of>(
        "The Hodges–Lehmann location estimate: the median of the Walsh averages\n"
        "``(xᵢ + xⱼ)/2`` over ``i ≤ j``."),
};

}  // namespace

// The array has static storage, so the span and any pointer to an entry taken at registration stay
// valid for the process.
std::span<PyMethodDef> location_functions() { return kFunctions; }

}  // namespace _tolvane_py::location
