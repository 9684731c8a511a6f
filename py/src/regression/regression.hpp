#pragma once
// The regression estimator classes MEstimator, SEstimator, MMEstimator and Lts,
// their result classes RegressionFit, LtsFit and TheilSenFit, and theil_sen.

#include <cstdint>
#include <optional>
#include <span>

#include <brimsel/estimator/regression_fit.hpp>
#include <brimsel/regression/lts.hpp>
#include "binding/class.hpp"
#include "binding/python.hpp"
#include "dispatch/any_loss.hpp"
#include "dispatch/any_scale.hpp"
#include "estimator/defaults.hpp"
#include "loss/loss.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py::regression {

namespace rho = brimsel_core::rho;
namespace core_scale = brimsel_core::scale;

// ---- results -------------------------------------------------------------------

// Owns a loss that is not required to be safe to use from another thread, so
// the instance is bound to the thread that made it.
struct RegressionFit {
    static constexpr bool kThreadBound = true;
    static constexpr const char* kBindingType = "_tolvane_py::regression::RegressionFit";
    brimsel::estimator::RegressionFit fit;
};

struct LtsFit {
    brimsel::regression::lts::LtsFit fit;
};

struct TheilSenFit {
    double slope;
    double intercept;
};

extern const binding::ClassSpec kRegressionFitClass;
extern const binding::ClassSpec kLtsFitClass;
extern const binding::ClassSpec kTheilSenFitClass;
using RegressionFitClass = binding::Class<RegressionFit, kRegressionFitClass>;
using LtsFitClass = binding::Class<LtsFit, kLtsFitClass>;

// ---- estimators ------------------------------------------------------------------
// The constructor arguments, converted, with their defaults; fit builds the
// library settings from them afresh at every call.

struct MEstimator {
    dispatch::AnyLoss loss = rho::Huber(rho::kHuberDefaultK);
    dispatch::AnyScale scale = core_scale::Mad(core_scale::kMadConsistency);
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

struct SEstimator {
    dispatch::AnyLoss loss = rho::TukeyBiweight(rho::kTukeyBreakdownC);
    std::optional<double> delta;  // absent: half of ρ's supremum
    std::uint64_t n_subsamples = estimator::kSubsamples;
    std::optional<std::uint64_t> seed;
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

struct MMEstimator {
    dispatch::AnyLoss s_loss = rho::TukeyBiweight(rho::kTukeyBreakdownC);
    dispatch::AnyLoss m_loss = rho::TukeyBiweight(rho::kTukeyDefaultC);
    std::uint64_t n_subsamples = estimator::kSubsamples;
    std::optional<std::uint64_t> seed;
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

struct Lts {
    std::optional<double> coverage;
    std::uint64_t n_subsamples = estimator::kSubsamples;
    std::optional<std::uint64_t> seed;
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

extern const binding::ClassSpec kMEstimatorClass;
extern const binding::ClassSpec kSEstimatorClass;
extern const binding::ClassSpec kMMEstimatorClass;
extern const binding::ClassSpec kLtsClass;

// Module functions, in registration order: theil_sen.
std::span<PyMethodDef> regression_functions();

}  // namespace _tolvane_py::regression
