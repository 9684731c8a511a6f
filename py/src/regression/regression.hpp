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

namespace _tolvane_py::regression {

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

// ---- estimators ------------------------------------------------------------------
// The constructor arguments, converted; fit builds the library settings from
// them afresh at every call.

struct MEstimator {
    dispatch::AnyScale scale;
    dispatch::AnyLoss loss;
    double tol;
    std::uint64_t max_iter;
};

struct SEstimator {
    std::optional<double> delta;
    std::optional<std::uint64_t> seed;
    dispatch::AnyLoss loss;
    std::uint64_t n_subsamples;
    double tol;
    std::uint64_t max_iter;
};

struct MMEstimator {
    std::optional<std::uint64_t> seed;
    dispatch::AnyLoss s_loss;
    dispatch::AnyLoss m_loss;
    std::uint64_t n_subsamples;
    double tol;
    std::uint64_t max_iter;
};

struct Lts {
    std::optional<double> coverage;
    std::optional<std::uint64_t> seed;
    std::uint64_t n_subsamples;
    double tol;
    std::uint64_t max_iter;
};

extern const binding::ClassSpec kMEstimatorClass;
extern const binding::ClassSpec kSEstimatorClass;
extern const binding::ClassSpec kMMEstimatorClass;
extern const binding::ClassSpec kLtsClass;

// Module functions, in registration order: theil_sen.
std::span<PyMethodDef> regression_functions();

}  // namespace _tolvane_py::regression
