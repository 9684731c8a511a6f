/*
 * Registers objects on an extension module: add_to_module records each name in the module's
 * __all__ list before setting the attribute, and add_function first turns a PyMethodDef into a
 * builtin bound to the module. Every failing interpreter call returns the pending Python error.
 */
#include "binding/module.hpp"

namespace _tolvane_py::binding {

Status add_to_module(PyObject* module, const char* name, Ref value) {
    Ref all = Ref::steal(PyObject_GetAttrString(module, "__all__"));
    if (!all) {
        // Only a missing attribute means there is no __all__ yet; any other lookup error is
        // returned as it is.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return PendingError::fetch();
        PyErr_Clear();
        all = Ref::steal(PyList_New(0));
        if (!all || PyObject_SetAttrString(module, "__all__", all.get()) != 0) return PendingError::fetch();
    }
    Ref key = Ref::steal(PyUnicode_FromString(name));
    if (!key || PyList_Append(all.get(), key.get()) != 0) return PendingError::fetch();
    if (PyObject_SetAttr(module, key.get(), value.get()) != 0) return PendingError::fetch();
    return kOk;
}

PyResult<Ref> make_function(PyMethodDef* def, PyObject* module) {
    Ref module_name = Ref::steal(PyObject_GetAttrString(module, "__name__"));
    if (!module_name) return PendingError::fetch();
    Ref function = Ref::steal(PyCFunction_NewEx(def, module, module_name.get()));
    if (!function) return PendingError::fetch();
    return function;
}

Status add_function(PyObject* module, PyMethodDef* def) {
    PY_TRY(Ref function, make_function(def, module));
    return add_to_module(module, def->ml_name, std::move(function));
}

}  // namespace _tolvane_py::binding
