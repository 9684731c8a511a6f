/*
 * Creates the RobustError class, a ValueError subclass, on first use and caches it. It also turns
 * library errors into lazy pending errors of that class, using the text the error displays.
 */
#include "error/robust_error.hpp"

#include <sstream>

#include <brimsel_core/fault.hpp>
#include "binding/text.hpp"

namespace _tolvane_py::error {

PyObject* robust_error_class() {
    static PyObject* cls = nullptr;
    if (cls != nullptr) return cls;
    PyObject* made = PyErr_NewExceptionWithDoc("tolvane_py.RobustError",
                                               "Raised by robust estimation routines on invalid input or a failed fit.",
                                               PyExc_ValueError, nullptr);
    // Failing to create the class is fatal, and the message carries the interpreter's exception
    // text.
    if (made == nullptr) {
        binding::Ref exception = binding::PendingError::fetch().materialise();
        brimsel_core::fault("Failed to initialize new exception type.: " + binding::str_of(exception.get(), ""));
    }
    // Only the first class stored is kept and any later one is released, so every caller gets the
    // same object.
    if (cls == nullptr) cls = made;
    else Py_DECREF(made);
    return cls;
}

binding::PendingError to_py_err(const brimsel_core::RobustError& error) {
    std::ostringstream text;
    if (!error.display(text)) brimsel_core::fault("a Display implementation returned an error unexpectedly");
    // The cached class is never released, so it lives for the whole process as lazy() requires.
    return binding::PendingError::lazy(robust_error_class(), text.str());
}

}  // namespace _tolvane_py::error
