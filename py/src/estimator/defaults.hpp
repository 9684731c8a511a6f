#pragma once
// Defaults the Python interface gives every estimator class that has the
// parameter: the records' initialisers, from which the text signatures are
// rendered.

#include <cstdint>

namespace _tolvane_py::estimator {

inline constexpr double kTol = 1e-8;
inline constexpr std::uint64_t kMaxIter = 100;
inline constexpr std::uint64_t kSubsamples = 500;

}  // namespace _tolvane_py::estimator
