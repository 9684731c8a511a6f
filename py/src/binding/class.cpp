/*
 * Builds the interpreter's heap type object for each ClassSpec once and keeps it in the spec's
 * TypeCell, and holds the helpers that instances and member tables rely on. make_type_object turns
 * the spec's docstring, constructor, repr, methods and getters into PyType_Slot entries for
 * PyType_FromSpec. cell_type stores the result, or raises RuntimeError with the original error as
 * its cause. class_type_object, used when creating and checking instances, turns such a failure
 * into an internal fault, while register_class hands it back to module setup. The remaining
 * functions build docstrings and messages and report faults from deallocation and thread checks
 * while keeping any pending exception.
 */
#include "binding/class_spec.hpp"

#include "binding/instance.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "binding/call.hpp"
#include "binding/module.hpp"
#include "binding/panic.hpp"
#include "binding/text.hpp"

namespace _tolvane_py::binding {

namespace {

// Interpreters before 3.11 keep a pointer to the PyType_Spec's name.
bool interpreter_keeps_spec_name() {
    // Parsed once on first call from the version string's leading "major.minor", e.g. "3.10.4"
    // gives 3 and 10, so the name is kept; if parsing fails both stay 0 and the name is kept too.
    static const bool keeps = [] {
        int major = 0;
        int minor = 0;
        std::sscanf(Py_GetVersion(), "%d.%d", &major, &minor);
        return major < 3 || (major == 3 && minor < 11);
    }();
    return keeps;
}

// The closure is the GetterEntry itself, set in make_type_object, so this one C entry serves every
// getter of every class.
PyObject* getter_entry(PyObject* self, void* closure) noexcept {
    auto* entry = static_cast<const GetterEntry*>(closure);
    return run_entry([&] { return entry->body(self); });
}

PyResult<PyTypeObject*> make_type_object(const ClassSpec& spec) {
    // The docstring lives in the TypeCell and is never freed, so the pointer placed in the slot
    // stays valid.
    PY_TRY(const std::string* doc, class_docstring(spec));

    std::vector<PyType_Slot> slots;
    // An empty docstring adds no Py_tp_doc slot.
    if (!doc->empty()) slots.push_back({Py_tp_doc, const_cast<char*>(doc->c_str())});
    if (spec.constructor.entry != nullptr)
        slots.push_back({Py_tp_new, reinterpret_cast<void*>(spec.constructor.entry)});
    if (spec.repr != nullptr) slots.push_back({Py_tp_repr, reinterpret_cast<void*>(spec.repr)});

    // The definition tables live as long as the type, that is for the process.
    std::unique_ptr<PyMethodDef[]> methods;
    if (!spec.methods.empty()) {
        // One extra entry, zeroed below, ends the table as the C API requires.
        methods = std::make_unique<PyMethodDef[]>(spec.methods.size() + 1);
        for (std::size_t i = 0; i < spec.methods.size(); ++i) {
            const MethodEntry& m = spec.methods[i];
            methods[i] = {m.name, m.entry, m.flags, m.doc};
        }
        methods[spec.methods.size()] = {nullptr, nullptr, 0, nullptr};
        slots.push_back({Py_tp_methods, methods.get()});
    }
    std::unique_ptr<PyGetSetDef[]> getset;
    if (!spec.getters.empty()) {
        getset = std::make_unique<PyGetSetDef[]>(spec.getters.size() + 1);
        for (std::size_t i = 0; i < spec.getters.size(); ++i) {
            const GetterEntry& g = spec.getters[i];
            // The closure points into the spec's getters span, so that table must outlive the
            // type; the cast is needed only because the closure is a void pointer.
            getset[i] = {g.name, &getter_entry, nullptr, g.doc, const_cast<GetterEntry*>(&g)};
        }
        getset[spec.getters.size()] = {nullptr, nullptr, nullptr, nullptr, nullptr};
        slots.push_back({Py_tp_getset, getset.get()});
    }
    slots.push_back({Py_tp_base, &PyBaseObject_Type});
    // Without a constructor, calling the class goes to no_constructor_new and raises TypeError
    // instead of creating an instance without a record.
    if (spec.constructor.entry == nullptr) slots.push_back({Py_tp_new, reinterpret_cast<void*>(&no_constructor_new)});
    slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(spec.layout.dealloc)});
    slots.push_back({0, nullptr});

    auto name = std::make_unique<std::string>(std::string("tolvane_py.") + spec.python_name);
    // Instances are basic_size bytes with no per-item part; the module prefix makes the type's
    // __module__ "tolvane_py".
    PyType_Spec type_spec{name->c_str(), static_cast<int>(spec.layout.basic_size), 0, Py_TPFLAGS_DEFAULT, slots.data()};
    PyObject* type = PyType_FromSpec(&type_spec);
    // On failure the unique_ptrs free the name and both tables on return.
    if (type == nullptr) return PendingError::fetch();
    // From 3.11 the interpreter copies the name, so the string is freed on return; earlier ones
    // keep pointing at it.
    if (interpreter_keeps_spec_name()) (void)name.release();
    (void)methods.release();
    (void)getset.release();
    return reinterpret_cast<PyTypeObject*>(type);
}

// The registration path: the type object, or RuntimeError with the cause.
PyResult<PyTypeObject*> cell_type(const ClassSpec& spec) {
    TypeCell& cell = spec.cell;
    if (cell.type == nullptr) {
        PyResult<PyTypeObject*> made = make_type_object(spec);
        if (!made.ok()) {
            Ref cause = std::move(made).error().materialise();
            Ref error =
                PendingError::lazy(PyExc_RuntimeError,
                                   std::string("An error occurred while initializing class ") + spec.python_name)
                    .materialise();
            // The cause is attached only when the error is an exception instance; SetCause takes
            // over the released reference.
            if (PyExceptionInstance_Check(error.get())) PyException_SetCause(error.get(), cause.release());
            Ref type = Ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(error.get())));
            // Raising and fetching again turns the materialised exception back into a
            // PendingError.
            PyErr_SetObject(type.get(), error.get());
            return PendingError::fetch();
        }
        // If the cell was filled while the type was being made, the cell keeps the earlier type
        // and the new one's reference is dropped.
        if (cell.type == nullptr) cell.type = made.value();
        else Py_DECREF(made.value());
    }
    // No class has class attributes: completing the dictionary only marks the cell.
    cell.complete = true;
    return cell.type;
}

}  // namespace

// With a text signature the docstring follows the interpreter's convention, e.g. "Tyler" and "(*,
// tol=...)" give "Tyler(*, tol=...)\n--\n\n" then the doc, from which __text_signature__ is read.
PyResult<const std::string*> class_docstring(const ClassSpec& spec) {
    TypeCell& cell = spec.cell;
    if (cell.doc == nullptr) {
        std::string doc;
        if (spec.constructor.text_signature != nullptr) {
            doc = std::string(spec.python_name) + spec.constructor.text_signature + "\n--\n\n" + spec.doc;
        } else {
            doc = spec.doc;
        }
        if (cell.doc == nullptr) cell.doc = new std::string(std::move(doc));
    }
    return cell.doc;
}

PyTypeObject* class_type_object(const ClassSpec& spec) {
    // The fast path needs both a type and a completed cell; otherwise cell_type runs again.
    if (spec.cell.type != nullptr && spec.cell.complete) return spec.cell.type;
    PyResult<PyTypeObject*> type = cell_type(spec);
    if (type.ok()) return type.value();
    std::move(type).error().restore();
    // The error is printed with its traceback before the fault, which does not return.
    PyErr_PrintEx(0);
    brimsel_core::fault(std::string("failed to create type object for ") + spec.python_name);
}

Status register_class(PyObject* module, const ClassSpec& spec) {
    PY_TRY(PyTypeObject * type, cell_type(spec));
    // The cell keeps its own reference; the module gets a borrowed one.
    return add_to_module(module, spec.python_name, Ref::borrow(reinterpret_cast<PyObject*>(type)));
}

PyObject* no_constructor_new(PyTypeObject* type, PyObject* /*args*/, PyObject* /*kwargs*/) noexcept {
    return run_entry([&]() -> PyResult<Ref> {
        // The name comes from the actual type, so a subclass is reported under its own name.
        Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
        if (!name) return PendingError::fetch();
        return PendingError::type_error("No constructor defined for " + str_of(name.get()));
    });
}

const char* signed_doc(const char* name, const std::string& signature, const char* doc) {
    // The string is never freed, so tables may point at it for the whole process.
    return (new std::string(std::string(name) + signature + "\n--\n\n" + doc))->c_str();
}

PendingError unconstructed_error(const ClassSpec& spec) {
    return PendingError::type_error(std::string("'") + spec.python_name + "' object is not initialized");
}

void report_unraisable_fault(const std::string* message, const std::source_location* where) noexcept {
    PyObject *type, *value, *traceback;
    // The pending exception is set aside so the report cannot replace it, and is restored
    // afterwards.
    PyErr_Fetch(&type, &value, &traceback);
    Ref panic = make_panic(message, where);
    if (panic) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(panic.get())), panic.get());
    // If make_panic fails, whatever error it left is reported instead.
    if (PyErr_Occurred()) PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
}

void report_unsendable_drop(const char* binding_type) noexcept {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    std::string message;
    // If building the message throws, the RuntimeError is still reported, with empty text.
    try {
        message = std::string(binding_type) + " is unsendable, but is being dropped on another thread";
    } catch (...) {
    }
    PyErr_SetString(PyExc_RuntimeError, message.c_str());
    PyErr_WriteUnraisable(nullptr);
    PyErr_Restore(type, value, traceback);
}

void unsendable_use_fault(const char* binding_type, std::uint64_t caller, std::uint64_t owner) {
    // The caller and owner ids appear in the message, one per line.
    brimsel_core::fault("thread check failed (calling thread == owner thread): " + std::string(binding_type) +
                        " is unsendable, but sent to another thread\n  calling thread: " + std::to_string(caller) +
                        "\n  owner thread: " + std::to_string(owner));
}

}  // namespace _tolvane_py::binding
