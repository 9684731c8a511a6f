#pragma once
// Ref: the owner of one strong reference to a Python object. Every transfer of
// ownership is spelled out (steal, borrow, release) so that no path through a
// body can leak or over-release a reference.

#include <utility>

#include "binding/python.hpp"

namespace _tolvane_py::binding {

class Ref {
public:
    Ref() noexcept = default;

    // Takes over a reference the caller already owns (a "new reference").
    static Ref steal(PyObject* object) noexcept { return Ref(object); }
    // Adds a reference of its own to an object the caller only borrows.
    static Ref borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return Ref(object);
    }

    Ref(const Ref& other) noexcept : object_(other.object_) { Py_XINCREF(object_); }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    // Hands the reference to the caller (for example to return it to the interpreter).
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit Ref(PyObject* object) noexcept : object_(object) {}
    PyObject* object_ = nullptr;
};

}  // namespace _tolvane_py::binding
