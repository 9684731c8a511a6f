#pragma once
// ClassSpec: the constant table that describes one Python class, and the
// once-per-process type objects made from it (see class.hpp for how to write
// a class).

#include <cstddef>
#include <span>
#include <string>

#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

using GetterBody = PyResult<Ref> (*)(PyObject* self);

struct MethodEntry {
    const char* name;
    PyCFunction entry;
    int flags;
    const char* doc;  // the whole docstring, text signature first
};

struct GetterEntry {
    const char* name;
    GetterBody body;
    const char* doc;
};

// Process-wide state of one class; filled once, never emptied.
struct TypeCell {
    PyTypeObject* type = nullptr;
    const std::string* doc = nullptr;
    bool complete = false;
};

struct InstanceLayout {
    std::size_t basic_size;
    destructor dealloc;
};

struct Constructor {
    newfunc entry = nullptr;               // null: calling the class is refused
    const char* text_signature = nullptr;  // "(...)", rendered from the parameters
};

struct ClassSpec {
    const char* python_name;
    const char* binding_type;  // full path of the record type, for messages
    const char* doc;
    Constructor constructor = {};
    std::span<const MethodEntry> methods = {};
    std::span<const GetterEntry> getters = {};
    reprfunc repr = nullptr;  // null: the interpreter's default representation
    InstanceLayout layout;
    mutable TypeCell cell = {};
};

// The class's type object, made on first request. Never fails: a failure is
// printed and becomes the internal fault "failed to create type object for {}".
PyTypeObject* class_type_object(const ClassSpec& spec);
PyResult<const std::string*> class_docstring(const ClassSpec& spec);
// Adds the class to `module` under its name (and to `__all__`). A type object
// that cannot be made gives RuntimeError "An error occurred while initializing class {}".
Status register_class(PyObject* module, const ClassSpec& spec);

PyObject* no_constructor_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;

// "{name}{signature}\n--\n\n{doc}", kept for the process (method and function
// tables point at it).
const char* signed_doc(const char* name, const std::string& signature, const char* doc);

}  // namespace _tolvane_py::binding
