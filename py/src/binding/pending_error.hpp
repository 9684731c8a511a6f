#pragma once
// PendingError: a Python exception that a body returns instead of raising.
// Lazy errors (a class and one message) cost no Python object until they are
// raised; materialised ones hold an exception taken from the interpreter.

#include <string>

#include "binding/object.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

class PendingError {
public:
    // `cls` must live for the whole process (a built-in or a cached class).
    static PendingError lazy(PyObject* cls, std::string message);
    static PendingError type_error(std::string message) { return lazy(PyExc_TypeError, std::move(message)); }
    static PendingError value_error(std::string message) { return lazy(PyExc_ValueError, std::move(message)); }
    // Takes the exception the interpreter holds (SystemError when it holds none).
    static PendingError fetch();

    // True when the error's class is exactly `cls` (a subclass does not count).
    bool is_exactly(PyObject* cls) const noexcept;

    // A failed conversion of parameter `name`: an exact TypeError becomes
    // TypeError "argument '{name}': {text}", keeping the old error's cause but
    // not the old error itself; anything else passes unchanged.
    PendingError for_argument(const char* name) &&;

    // The exception object (the class called with the message, for a lazy error).
    Ref materialise() &&;
    // Raises the error into the interpreter.
    void restore() &&;

private:
    PendingError() = default;

    PyObject* lazy_class_ = nullptr;  // lazy form: process-lived class + message
    std::string message_;
    Ref type_, value_, traceback_;  // materialised form, value normalised
};

}  // namespace _tolvane_py::binding
