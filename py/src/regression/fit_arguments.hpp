#pragma once
// What the four estimators' fit methods share: their parameters, their
// docstring, the array conversions around the library call, and the defaults
// that Python cannot change.

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include <brimsel_core/linalg.hpp>
#include "binding/args.hpp"
#include "binding/array_args.hpp"
#include "dispatch/any_loss.hpp"

namespace _tolvane_py::regression {

inline constexpr const char* kFitParameters[] = {"x", "y"};
inline constexpr const char* kFitDoc =
    "fit($self, x, y)\n--\n\nFit to design matrix ``X`` (``n × p``) and response ``y`` (``n``).";

// Seeds used when the caller gives none.
inline constexpr std::uint64_t kSDefaultSeed = 0xFA575EED;  // 4200029933, S and MM
inline constexpr std::uint64_t kLtsDefaultSeed = 0x1755EED;  // 24469229

// The M-scale level of an S fit that was given none: half of ρ's supremum,
// NaN for an unbounded loss (which the S-estimator then refuses as such).
inline double half_rho_sup(const dispatch::AnyLoss& loss) {
    const std::optional<double> sup = loss.rho_sup();
    return sup ? *sup * 0.5 : std::numeric_limits<double>::quiet_NaN();
}

// Converts x (2-D), then y (1-D), and runs `fit` on the copies. Both borrows
// end before this returns, so the caller builds the result or raises the
// library error with the arrays already released.
template <class Fit>
auto fit_on_arrays(const binding::Args& args, Fit&& fit)
    -> binding::PyResult<std::invoke_result_t<Fit, const brimsel_core::Matrix&, const brimsel_core::Vector&>> {
    PY_TRY(binding::MatrixArg x, args.get(0, binding::matrix_arg));
    PY_TRY(binding::VectorArg y, args.get(1, binding::vector_arg));
    return std::forward<Fit>(fit)(x.value, y.value);
}

}  // namespace _tolvane_py::regression
