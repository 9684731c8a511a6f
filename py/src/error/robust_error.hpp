#pragma once
// The Python face of the library's RobustError: a ValueError subclass
// "tolvane_py.RobustError" whose only argument is the library message.

#include <brimsel_core/error.hpp>
#include "binding/pending_error.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::error {

// The exception class, created on first use and kept for the process.
PyObject* robust_error_class();

// The lazy Python error for a library error: RobustError(message).
binding::PendingError to_py_err(const brimsel_core::RobustError& error);

}  // namespace _tolvane_py::error
