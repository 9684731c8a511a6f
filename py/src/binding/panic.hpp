#pragma once
// Internal faults at the binding edge. A fault is a bug (a violated invariant),
// never a statistical failure: it is reported on standard error and surfaces as
// PanicException, which derives directly from BaseException so that ordinary
// `except Exception` handlers do not swallow it.

#include <source_location>
#include <string>

#include "binding/object.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// The PanicException class, created at the first fault and kept for the process.
// Null (with a Python error set) only when the interpreter cannot create it.
PyObject* panic_exception_class() noexcept;

// Prints the diagnostic block and returns a new PanicException instance whose
// argument is `message` (or a fixed text when there is none). Never throws; on
// an interpreter failure the returned Ref is empty and a Python error is set.
Ref make_panic(const std::string* message, const std::source_location* where) noexcept;

// make_panic, then raise the result into the interpreter.
void raise_panic(const std::string* message, const std::source_location* where) noexcept;

// Translates the C++ exception being handled (call only inside a catch block)
// into the Python error that the call raises: an internal fault becomes
// PanicException, an allocation failure MemoryError.
void raise_current_exception() noexcept;

}  // namespace _tolvane_py::binding
