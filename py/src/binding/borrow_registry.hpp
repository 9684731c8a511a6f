#pragma once
// Read-only borrows of NumPy arrays in the process-wide borrow registry, which
// lives as a capsule attribute of NumPy's multiarray module so that every
// extension in the process using this layout sees the same borrows. Borrows
// are keyed by the object that owns the memory and by the byte range an array
// spans; a shared borrow conflicts only with an overlapping exclusive one.

#include "binding/object.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

extern "C" {
// What a borrow holds in the registry, taken once when it is acquired: an
// array's strides or shape may change while it is borrowed, so a key computed
// again at release could name another range.
struct BorrowKey {
    PyObject* owner;
    char* begin;
    char* end;
};
}

// A shared read-only borrow, ended on destruction.
class ArrayBorrow {
public:
    ArrayBorrow() noexcept = default;
    explicit ArrayBorrow(PyObject* array);  // takes the borrow (faults on conflict)
    ArrayBorrow(ArrayBorrow&& other) noexcept = default;
    ArrayBorrow& operator=(ArrayBorrow&& other) noexcept;
    ~ArrayBorrow();

private:
    void end() noexcept;
    Ref array_;
    BorrowKey key_{};
};

}  // namespace _tolvane_py::binding
