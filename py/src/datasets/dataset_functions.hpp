#pragma once
// The functions of the `datasets` submodule: the built-in datasets as new arrays.

#include <span>

#include "binding/python.hpp"

namespace _tolvane_py::datasets {

// stackloss, stars_cyg (in registration order).
std::span<PyMethodDef> dataset_functions();

}  // namespace _tolvane_py::datasets
