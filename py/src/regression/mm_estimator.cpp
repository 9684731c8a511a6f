// The Python class MMEstimator: an S stage, then a fixed-scale M step.

#include <brimsel/regression/mm_estimator.hpp>
#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"

namespace _tolvane_py::regression {

namespace {

using Self = binding::Class<MMEstimator, kMMEstimatorClass>;
using SStage = brimsel::regression::s_estimator::SEstimator<dispatch::AnyLoss>;
using Settings = brimsel::regression::mm_estimator::MMEstimator<dispatch::AnyLoss, dispatch::AnyLoss>;

// The S stage always runs with these, whatever the caller set for the M step.
constexpr double kSStageTol = 1e-8;
constexpr std::uint64_t kSStageMaxIter = 100;

// s_loss and m_loss may be passed by position; the rest must be passed by keyword. There is no
// delta argument: the S stage always takes half of s_loss's ρ supremum.
constexpr auto kNewArgs = binding::signature(
    "__new__", binding::arg<&MMEstimator::s_loss>("s_loss"), binding::arg<&MMEstimator::m_loss>("m_loss"),
    binding::kw_only, binding::arg<&MMEstimator::n_subsamples>("n_subsamples"),
    binding::arg<&MMEstimator::seed>("seed"), binding::arg<&MMEstimator::tol>("tol"),
    binding::arg<&MMEstimator::max_iter>("max_iter"));

auto run(const MMEstimator& self, const brimsel_core::Matrix& x, const brimsel_core::Vector& y) {
    // The S stage's δ comes from s_loss alone, so an unbounded s_loss gets NaN here. An unset seed
    // becomes kSDefaultSeed, the same default SEstimator uses, so unseeded S and MM fits start
    // from the same seed.
    const SStage s_stage{self.s_loss,       half_rho_sup(self.s_loss),
                         self.n_subsamples, self.seed.value_or(kSDefaultSeed),
                         kSStageTol,        kSStageMaxIter};
    // The caller's tol and max_iter reach only the M step; the S stage keeps its fixed settings.
    return Settings{s_stage, self.m_loss, self.tol, self.max_iter}.fit(x, y);
}

// fit returns a RegressionFit, the same result class as MEstimator and SEstimator.
const binding::MethodEntry kMethods[] = {Self::fit<kFitArgs, run, RegressionFitClass>(kFitDoc)};

}  // namespace

const binding::ClassSpec kMMEstimatorClass{
    .python_name = "MMEstimator",
    .binding_type = "_tolvane_py::regression::MMEstimator",
    .doc =
        "MM-estimator (the default of widely used robust-regression software): an S-stage init + a "
        "redescending\nfixed-scale M-step, giving 50% breakdown **and** ≈ 95% efficiency. Start here\n"
        "for regression when contamination may sit in ``X`` as well as ``y``.",
    .constructor = Self::constructor<kNewArgs>(),
    .methods = kMethods,
    .layout = binding::instance_layout<MMEstimator>(),
};

}  // namespace _tolvane_py::regression
