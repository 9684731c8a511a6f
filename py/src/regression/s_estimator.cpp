// The Python class SEstimator: the S-estimator by FAST-S.

#include <brimsel/regression/s_estimator.hpp>
#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = binding::Class<SEstimator, kSEstimatorClass>;
using Settings = brimsel::regression::s_estimator::SEstimator<dispatch::AnyLoss>;

// loss may be passed by position; every other argument must be passed by keyword.
constexpr auto kNewArgs = binding::signature(
    "__new__", binding::arg<&SEstimator::loss>("loss"), binding::kw_only, binding::arg<&SEstimator::delta>("delta"),
    binding::arg<&SEstimator::n_subsamples>("n_subsamples"), binding::arg<&SEstimator::seed>("seed"),
    binding::arg<&SEstimator::tol>("tol"), binding::arg<&SEstimator::max_iter>("max_iter"));

auto run(const SEstimator& self, const brimsel_core::Matrix& x, const brimsel_core::Vector& y) {
    // ρ_sup is asked at every fit, also when δ was given.
    const double half_sup = half_rho_sup(self.loss);
    // A given δ wins; otherwise δ is half of ρ's supremum, so a loss whose ρ tops out at 6 gets δ
    // = 3, and an unbounded one gets NaN. An unset seed becomes kSDefaultSeed.
    const Settings settings{self.loss,         self.delta.value_or(half_sup),
                            self.n_subsamples, self.seed.value_or(kSDefaultSeed),
                            self.tol,          self.max_iter};
    // The seed passed is the one stored in settings, so it is the caller's seed or kSDefaultSeed,
    // never any other.
    return settings.fit_from_seed(x, y, settings.seed);
}

// fit returns a RegressionFit, the same result class as MEstimator and MMEstimator.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, RegressionFitClass>(kFitDoc)};

}  // namespace

// The doc's "reproducible by default" rests on the unset seed always becoming kSDefaultSeed in
// run.
const binding::ClassSpec kSEstimatorClass{
    .python_name = "SEstimator",
    .binding_type = "_tolvane_py::regression::SEstimator",
    .doc =
        "S-estimator (FAST-S): 50% breakdown by minimising a robust M-scale of the\n"
        "residuals. Lower efficiency than MM (which builds on it). Reproducible by\n"
        "default; set ``seed`` for a different reproducible run.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<SEstimator>(),
};

}  // namespace _tolvane_py::regression
