/*
 * Holds a Python error outside the interpreter's error indicator, either as a class plus a message
 * to be built later or as a fetched type, value and traceback. fetch empties the indicator into an
 * object, and for_argument prefixes a TypeError with the argument name. materialise and restore
 * turn the object back into an exception instance or the pending error, and both consume it.
 */
#include "binding/pending_error.hpp"

#include "binding/text.hpp"

namespace _tolvane_py::binding {

PendingError PendingError::lazy(PyObject* cls, std::string message) {
    PendingError error;
    error.lazy_class_ = cls;
    error.message_ = std::move(message);
    return error;
}

PendingError PendingError::fetch() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    if (type == nullptr) {
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        // Even with no error set, fetch still yields an error, so callers never return failure
        // without one.
        return lazy(PyExc_SystemError, "error return without exception set");
    }
    // After normalising, value is an exception instance, so the traceback can be attached to it
    // directly.
    PyErr_NormalizeException(&type, &value, &traceback);
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);
    PendingError error;
    error.type_ = Ref::steal(type);
    error.value_ = Ref::steal(value);
    error.traceback_ = Ref::steal(traceback);
    return error;
}

bool PendingError::is_exactly(PyObject* cls) const noexcept {
    // Compares identity only; subclasses of cls do not match.
    return lazy_class_ != nullptr ? lazy_class_ == cls : type_.get() == cls;
}

PendingError PendingError::for_argument(const char* name) && {
    // Other error types pass through unchanged; e.g. a TypeError 'expected float' for name x
    // becomes "argument 'x': expected float".
    if (!is_exactly(PyExc_TypeError)) return std::move(*this);
    std::string prefix = std::string("argument '") + name + "': ";
    if (lazy_class_ != nullptr) return type_error(prefix + message_);

    // The old error's own cause carries over; the old error is not chained.
    Ref cause = value_ ? Ref::steal(PyException_GetCause(value_.get())) : Ref();
    PendingError replacement = type_error(prefix + str_of(value_.get(), ""));
    if (!cause) return replacement;
    Ref exception = std::move(replacement).materialise();
    if (PyExceptionInstance_Check(exception.get())) PyException_SetCause(exception.get(), cause.release());
    PendingError error;
    // The type is read from the built instance, since materialise may have produced a different
    // error when it failed.
    error.type_ = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())));
    error.value_ = std::move(exception);
    return error;
}

Ref PendingError::materialise() && {
    if (lazy_class_ != nullptr) {
        // surrogatepass: a message may quote str() of an object holding lone surrogates.
        Ref text = Ref::steal(
            PyUnicode_DecodeUTF8(message_.data(), static_cast<Py_ssize_t>(message_.size()), "surrogatepass"));
        Ref exception;
        if (text) exception = Ref::steal(PyObject_CallFunctionObjArgs(lazy_class_, text.get(), nullptr));
        if (exception) return exception;
        // Making the exception failed (for want of memory): that error stands in.
        return fetch().materialise();
    }
    if (traceback_ && value_) PyException_SetTraceback(value_.get(), traceback_.get());
    return std::move(value_);
}

void PendingError::restore() && {
    if (lazy_class_ != nullptr) {
        Ref exception = std::move(*this).materialise();
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
        return;
    }
    PyErr_Restore(type_.release(), value_.release(), traceback_.release());
}

}  // namespace _tolvane_py::binding
