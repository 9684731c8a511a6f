/*
 * Provides the shared NumPy access helpers: the C-API table lookup, the ndarray type from its
 * slot, and the faults raised when an interpreter step fails along the way. numpy_api imports
 * NumPy, reads its version to choose the core package, and takes the table from the _ARRAY_API
 * capsule of its multiarray module, caching the result for the process.
 */
#include "binding/numpy_api.hpp"

#include <brimsel_core/fault.hpp>
#include "binding/pending_error.hpp"
#include "binding/text.hpp"

namespace _tolvane_py::binding {

namespace {

[[noreturn]] void capsule_fault(const std::string& detail) {
    fault_with_python_error("Failed to access NumPy array API capsule: " + detail);
}

Ref attribute_or_fault(PyObject* owner, const char* attribute, const std::string& owner_name) {
    Ref value = Ref::steal(PyObject_GetAttrString(owner, attribute));
    if (!value) capsule_fault("cannot read " + owner_name + "." + attribute);
    return value;
}

}  // namespace

// Fetching the pending error clears it, and its type name and text are appended after the message.
[[noreturn]] void fault_with_python_error(std::string message) {
    if (PyErr_Occurred()) {
        Ref exception = PendingError::fetch().materialise();
        message += ": " + type_qualname(exception.get()) + ": " + str_of(exception.get(), "");
    }
    brimsel_core::fault(std::move(message));
}

Ref import_or_fault(const std::string& name) {
    Ref module = Ref::steal(PyImport_ImportModule(name.c_str()));
    if (!module) capsule_fault("cannot import " + name);
    return module;
}

// Valid only once numpy_api has succeeded, which it either does or faults.
PyTypeObject* array_type() { return static_cast<PyTypeObject*>(numpy_api().table[kArrayTypeSlot]); }

const NumpyApi& numpy_api() {
    static const NumpyApi* api = nullptr;
    if (api != nullptr) return *api;

    Ref numpy = import_or_fault("numpy");
    Ref version = attribute_or_fault(numpy.get(), "__version__", "numpy");
    Ref lib = import_or_fault("numpy.lib");
    Ref numpy_version = attribute_or_fault(lib.get(), "NumpyVersion", "numpy.lib");
    Ref parsed = Ref::steal(PyObject_CallFunctionObjArgs(numpy_version.get(), version.get(), nullptr));
    if (!parsed) capsule_fault("cannot parse the NumPy version");
    Ref major_object = attribute_or_fault(parsed.get(), "major", "NumpyVersion");
    long major = PyLong_AsLong(major_object.get());
    // PyLong_AsLong returns -1 on failure, so an unreadable major version faults here too.
    if (major < 0 || major > 255) capsule_fault("NumPy major version out of range");

    // Major version 2 and later keep multiarray under numpy._core, earlier ones under numpy.core.
    std::string core = major >= 2 ? "numpy._core" : "numpy.core";
    Ref multiarray = import_or_fault(core + ".multiarray");
    Ref capsule = attribute_or_fault(multiarray.get(), "_ARRAY_API", core + ".multiarray");
    if (!PyCapsule_CheckExact(capsule.get())) capsule_fault("_ARRAY_API is not a capsule");
    const char* name = PyCapsule_GetName(capsule.get());
    void* table = PyCapsule_GetPointer(capsule.get(), name);
    if (table == nullptr) capsule_fault("_ARRAY_API holds no table");

    // Importing may have let another thread fill the slot meanwhile: keep the first.
    if (api == nullptr) api = new NumpyApi{static_cast<void**>(table), std::move(core)};
    return *api;
}

}  // namespace _tolvane_py::binding
