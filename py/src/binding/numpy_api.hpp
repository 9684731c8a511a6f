#pragma once
// The NumPy C-API table, obtained without NumPy's headers: at the first array
// use the module imports NumPy and takes the table from the `_ARRAY_API`
// capsule. Only the few table slots and array fields declared here are used.

#include <cstddef>
#include <string>

#include "binding/object.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// The table and the name of the NumPy package that holds it ("numpy._core" for
// NumPy 2, "numpy.core" before). Obtained once; any failure on the way is the
// internal fault "Failed to access NumPy array API capsule: ...".
struct NumpyApi {
    void** table;
    std::string core_module;
};
const NumpyApi& numpy_api();

using npy_intp = Py_ssize_t;

// Leading fields of NumPy's array object (unchanged from NumPy 1.7 through 2.x).
struct ArrayFields {
    PyObject header;
    char* data;
    int nd;
    npy_intp* dimensions;
    npy_intp* strides;
    PyObject* base;
    void* descr;
    int flags;
};

inline ArrayFields* fields(PyObject* array) { return reinterpret_cast<ArrayFields*>(array); }

// Slots of the C-API table that the bridge uses.
inline constexpr std::size_t kArrayTypeSlot = 2;
inline constexpr std::size_t kDescrFromTypeSlot = 45;
inline constexpr std::size_t kNewFromDescrSlot = 94;
inline constexpr std::size_t kEquivTypesSlot = 182;
inline constexpr int kFloat64TypeNumber = 12;

using DescrFromType = void* (*)(int);
using NewFromDescr = PyObject* (*)(PyTypeObject*, void*, int, const npy_intp*, const npy_intp*, void*, int, PyObject*);
using EquivTypes = unsigned char (*)(void*, void*);

// numpy.ndarray.
PyTypeObject* array_type();

// A fault caused by a failed interpreter call: the interpreter's error joins
// the message and is cleared, so that PanicException, not that error, is raised.
[[noreturn]] void fault_with_python_error(std::string message);
// The module, or the capsule fault naming it.
Ref import_or_fault(const std::string& name);

}  // namespace _tolvane_py::binding
