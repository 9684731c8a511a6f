#pragma once
// The multivariate estimator classes Mcd, Ogk, MScatter and Tyler, their
// result classes McdFit, ScatterFit and TylerFit, and the module functions
// over distances, cut-offs and the classical covariance.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <brimsel/multivariate/mcd_fit.hpp>
#include <brimsel/multivariate/scatter_fit.hpp>
#include <brimsel/multivariate/tyler.hpp>
#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/scale/qn.hpp>
#include "binding/class.hpp"
#include "binding/python.hpp"
#include "dispatch/any_loss.hpp"
#include "dispatch/any_scale.hpp"
#include "estimator/defaults.hpp"
#include "loss/loss.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py::multivariate {

namespace lib = brimsel::multivariate;

// ---- results -------------------------------------------------------------------

struct ScatterFit {
    lib::ScatterFit fit;
};

struct McdFit {
    lib::mcd::McdFit fit;
};

struct TylerFit {
    lib::tyler::TylerFit fit;
};

extern const binding::ClassSpec kScatterFitClass;
extern const binding::ClassSpec kMcdFitClass;
extern const binding::ClassSpec kTylerFitClass;
using ScatterFitClass = binding::Class<ScatterFit, kScatterFitClass>;
using McdFitClass = binding::Class<McdFit, kMcdFitClass>;
using TylerFitClass = binding::Class<TylerFit, kTylerFitClass>;

// ---- estimators ------------------------------------------------------------------
// The constructor arguments, converted, with their defaults; fit builds the
// library settings from them afresh at every call.

// Settings that Python cannot change.
inline constexpr std::uint64_t kMcdDefaultSeed = 0x11CD5EED;  // 298671853, when no seed is given
inline constexpr double kMcdReweightQuantile = 0.975;
inline constexpr double kOgkReweightQuantile = 0.9;

struct Mcd {
    std::optional<double> coverage;  // absent: h = ⌊(n + p + 1)/2⌋
    std::uint64_t n_subsamples = estimator::kSubsamples;
    bool reweight = true;
    std::optional<std::uint64_t> seed;
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

struct Ogk {
    dispatch::AnyScale scale = brimsel_core::scale::Qn(brimsel_core::scale::kQnConsistency, true);
    std::uint64_t n_iter = 2;
    bool reweight = true;
};

struct MScatter {
    dispatch::AnyLoss loss = brimsel_core::rho::Huber(brimsel_core::rho::kHuberDefaultK);
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

struct Tyler {
    std::optional<std::vector<double>> location;  // absent: the coordinatewise median
    double tol = estimator::kTol;
    std::uint64_t max_iter = estimator::kMaxIter;
};

extern const binding::ClassSpec kMcdClass;
extern const binding::ClassSpec kOgkClass;
extern const binding::ClassSpec kMScatterClass;
extern const binding::ClassSpec kTylerClass;

// Module functions, in registration order: mahalanobis_distances,
// classical_covariance, distance_cutoff, outlier_flags.
std::span<PyMethodDef> multivariate_functions();

}  // namespace _tolvane_py::multivariate
