#pragma once
// What the four estimators' fit methods share: their parameter and docstring.

#include "binding/array_args.hpp"
#include "binding/signature.hpp"

namespace _tolvane_py::multivariate {

inline constexpr auto kFitArgs = binding::signature("fit", binding::arg<binding::MatrixArg>("x"));
inline constexpr const char* kFitDoc = "Fit to the ``n × p`` data matrix ``X``.";

}  // namespace _tolvane_py::multivariate
