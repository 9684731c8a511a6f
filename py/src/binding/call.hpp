#pragma once
// The call barrier. Every function the interpreter can call (module functions,
// methods, getters, constructors, __repr__, the module initialiser) is a thin
// entry that runs one body through run_entry: a value goes back unchanged, a
// PendingError is raised, and a C++ exception never crosses into the
// interpreter (internal fault -> PanicException, allocation failure -> MemoryError).

#include <concepts>

#include "binding/object.hpp"
#include "binding/panic.hpp"
#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// Marks the calling thread as holding the interpreter lock for the extent of an
// entry. Nothing in the module releases the lock, so code that touches shared
// state can assert the mark instead of trusting its callers.
class LockMark {
public:
    LockMark() noexcept { ++depth_; }
    ~LockMark() { --depth_; }
    LockMark(const LockMark&) = delete;
    LockMark& operator=(const LockMark&) = delete;
    static bool held() noexcept { return depth_ > 0; }

private:
    static thread_local int depth_;
};

// Faults unless the calling thread is inside an entry.
void require_lock_mark();

template <class Body>
requires std::same_as<std::invoke_result_t<Body>, PyResult<Ref>> PyObject* run_entry(Body&& body) noexcept {
    LockMark mark;
    try {
        PyResult<Ref> result = body();
        if (result.ok()) return std::move(result).value().release();
        std::move(result).error().restore();
    } catch (...) {
        raise_current_exception();
    }
    return nullptr;
}

// Entry shapes. Each turns a body with a C++ signature into a function the
// interpreter can call.
using VarargsBody = PyResult<Ref> (*)(PyObject* self, PyObject* args, PyObject* kwargs);
using NoargsBody = PyResult<Ref> (*)(PyObject* self);
using ConstructorBody = PyResult<Ref> (*)(PyTypeObject* type, PyObject* args, PyObject* kwargs);

template <VarargsBody Body>
PyObject* varargs_entry(PyObject* self, PyObject* args, PyObject* kwargs) noexcept {
    return run_entry([&] { return Body(self, args, kwargs); });
}

template <NoargsBody Body>
PyObject* noargs_entry(PyObject* self, PyObject* /*unused*/) noexcept {
    return run_entry([&] { return Body(self); });
}

template <NoargsBody Body>
PyObject* repr_entry(PyObject* self) noexcept {
    return run_entry([&] { return Body(self); });
}

template <ConstructorBody Body>
PyObject* constructor_entry(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    return run_entry([&] { return Body(type, args, kwargs); });
}

}  // namespace _tolvane_py::binding
