#pragma once
// What the four estimators' fit methods share: their parameters, their
// docstring, and the defaults that Python cannot change.

#include <cstdint>
#include <limits>
#include <optional>

#include "binding/signature.hpp"
#include "dispatch/any_loss.hpp"

namespace _tolvane_py::regression {

inline constexpr auto kFitArgs =
    binding::signature("fit", binding::arg<binding::MatrixArg>("x"), binding::arg<binding::VectorArg>("y"));
inline constexpr const char* kFitDoc = "Fit to design matrix ``X`` (``n × p``) and response ``y`` (``n``).";

// Seeds used when the caller gives none.
inline constexpr std::uint64_t kSDefaultSeed = 0xFA575EED;   // 4200029933, S and MM
inline constexpr std::uint64_t kLtsDefaultSeed = 0x1755EED;  // 24469229

// The M-scale level of an S fit that was given none: half of ρ's supremum,
// NaN for an unbounded loss (which the S-estimator then refuses as such).
inline double half_rho_sup(const dispatch::AnyLoss& loss) {
    const std::optional<double> sup = loss.rho_sup();
    return sup ? *sup * 0.5 : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace _tolvane_py::regression
