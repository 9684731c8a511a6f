/*
 * Turns C++ failures into Python errors at the binding edge. raise_current_exception rethrows the
 * active exception and maps internal faults and other std::exception messages to PanicException,
 * and allocation failures to MemoryError. Each panic first prints a diagnostic with the thread,
 * source location and message to standard error, then instantiates the lazily created
 * PanicException class. Every function here is noexcept, so in the message-copying branches an
 * exception thrown while building a panic is caught and reported as MemoryError.
 */
#include "binding/panic.hpp"

#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>

#include <brimsel_core/fault.hpp>
#include "binding/thread_id.hpp"

namespace _tolvane_py::binding {

namespace {

constexpr const char* kGenericMessage = "an internal fault occurred in _tolvane_py (no message)";

void print_diagnostic(const std::string* message, const std::source_location* where) noexcept {
    // Writes directly to stderr and flushes, so the report appears even if raising the exception
    // then fails.
    std::fprintf(stderr, "\n_tolvane_py: internal fault on thread %llu (OS thread %lu)",
                 static_cast<unsigned long long>(current_thread_id()), PyThread_get_thread_ident());
    if (where != nullptr)
        std::fprintf(stderr, " at %s:%u:%u in %s", where->file_name(), static_cast<unsigned>(where->line()),
                     static_cast<unsigned>(where->column()), where->function_name());
    std::fprintf(stderr, ":\n%s\n", message != nullptr ? message->c_str() : kGenericMessage);
    std::fprintf(stderr,
                 "note: this is a bug in _tolvane_py, not a problem with your data. To obtain a "
                 "backtrace, run the program under gdb with a catchpoint on C++ throws:\n"
                 "      gdb -ex 'catch throw' -ex run --args python your_script.py\n");
    std::fflush(stderr);
}

}  // namespace

PyObject* panic_exception_class() noexcept {
    static PyObject* cls = nullptr;
    if (cls == nullptr) {
        PyObject* made = PyErr_NewExceptionWithDoc(
            "tolvane_py.PanicException",
            "An internal fault of the compiled library (a bug, not a statistical failure).\n\n"
            "Derives directly from BaseException so that `except Exception` does not hide it.",
            PyExc_BaseException, nullptr);
        if (made == nullptr) return nullptr;
        // Creating the class may run Python code; keep the first one stored.
        if (cls == nullptr) cls = made;
        else Py_DECREF(made);
    }
    return cls;
}

Ref make_panic(const std::string* message, const std::source_location* where) noexcept {
    print_diagnostic(message, where);
    PyObject* cls = panic_exception_class();
    // Without the class, the interpreter's error stays set and an empty Ref is returned.
    if (cls == nullptr) return Ref();
    const char* text = message != nullptr ? message->c_str() : kGenericMessage;
    Py_ssize_t size = message != nullptr ? static_cast<Py_ssize_t>(message->size())
                                         : static_cast<Py_ssize_t>(std::char_traits<char>::length(text));
    // Fault texts are ours and normally UTF-8; a stray byte must not hide the fault.
    Ref arg = Ref::steal(PyUnicode_DecodeUTF8(text, size, "replace"));
    if (!arg) return Ref();
    // The message is passed as the single argument, so str() of the exception is the fault text.
    return Ref::steal(PyObject_CallFunctionObjArgs(cls, arg.get(), nullptr));
}

void raise_panic(const std::string* message, const std::source_location* where) noexcept {
    Ref exception = make_panic(message, where);
    if (!exception) return;  // the interpreter's own error is already set
    // Raises the instance with its own type, so the interpreter does not build another.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
}

void raise_current_exception() noexcept {
    try {
        // Rethrowing the active exception lets ordinary catch clauses sort it. They are tried in
        // order, so the specific kinds come before std::exception and the catch-all.
        throw;
    } catch (const brimsel_core::InternalFault& fault) {
        try {
            // Copying the message may itself throw bad_alloc, which the inner handler turns into
            // MemoryError.
            std::string message = fault.message();
            raise_panic(&message, &fault.where());
        } catch (...) {
            PyErr_NoMemory();
        }
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        // A container asked for more elements than it can ever hold: an
        // allocation failure too (a size computed from an enormous input).
        PyErr_NoMemory();
    } catch (const std::exception& other) {
        try {
            std::string message = other.what();
            raise_panic(&message, nullptr);
        } catch (...) {
            PyErr_NoMemory();
        }
    } catch (...) {
        raise_panic(nullptr, nullptr);
    }
}

}  // namespace _tolvane_py::binding
