#pragma once
// Module-level registration helpers shared by the module body and the classes.

#include "binding/object.hpp"
#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// Appends `name` to the module's `__all__` (creating the list on first use),
// then sets the attribute.
Status add_to_module(PyObject* module, const char* name, Ref value);

// A builtin function made from a static method record, owned by `module`
// (its __self__), so its __module__ is the module's __name__.
PyResult<Ref> make_function(PyMethodDef* def, PyObject* module);

// make_function, then add_to_module under the function's name.
Status add_function(PyObject* module, PyMethodDef* def);

}  // namespace _tolvane_py::binding
