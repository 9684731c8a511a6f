/*
 * Implements the argument and result conversions declared in the header. Argument conversions read
 * one object and give its value, or a PendingError carrying the interpreter's exception or a
 * TypeError from conversion_error. Result conversions pass each newly created object through
 * created, which turns a null into std::bad_alloc for MemoryError and into an internal fault
 * otherwise. The list and tuple builders give each element's reference to the container.
 */
#include "binding/convert.hpp"

#include <algorithm>
#include <new>

#include <brimsel_core/fault.hpp>
#include "binding/text.hpp"

namespace _tolvane_py::binding {

PendingError conversion_error(PyObject* object, std::string_view target) {
    std::string message = "'";
    // E.g. a str passed for a flag gives "'str' object cannot be converted to 'PyBool'".
    message += type_qualname(object);
    message += "' object cannot be converted to '";
    message += target;
    message += '\'';
    return PendingError::type_error(std::move(message));
}

PyResult<double> float_arg(PyObject* object) {
    double value = PyFloat_AsDouble(object);
    // -1.0 is also a valid result, so only a pending exception marks failure.
    if (value == -1.0 && PyErr_Occurred()) return PendingError::fetch();
    return value;
}

PyResult<std::uint64_t> count_arg(PyObject* object) {
    Ref integer;
    // Non-int objects go through __index__: a NumPy integer is accepted, while a float such as 2.0
    // raises TypeError.
    if (PyLong_Check(object)) {
        integer = Ref::borrow(object);
    } else {
        integer = Ref::steal(PyNumber_Index(object));
        if (!integer) return PendingError::fetch();
    }
    unsigned long long value = PyLong_AsUnsignedLongLong(integer.get());
    // All ones is both a valid count and the error sentinel; a negative or too large value leaves
    // OverflowError pending.
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return PendingError::fetch();
    return static_cast<std::uint64_t>(value);
}

namespace {

// A missing attribute clears its error and counts as no match, as does text that cannot be read.
bool attribute_is(PyObject* owner, const char* attribute, std::initializer_list<const char*> accepted) {
    Ref value = Ref::steal(PyObject_GetAttrString(owner, attribute));
    if (!value) {
        PyErr_Clear();
        return false;
    }
    std::optional<std::string> text = utf8_of(value.get());
    if (!text) return false;
    return std::any_of(accepted.begin(), accepted.end(), [&](const char* name) { return *text == name; });
}

}  // namespace

PyResult<bool> flag_arg(PyObject* object) {
    // Only the exact bool type passes here, so 1 and 0 are refused.
    if (Py_TYPE(object) == &PyBool_Type) return object == Py_True;
    PyObject* type = reinterpret_cast<PyObject*>(Py_TYPE(object));
    // A NumPy boolean is recognised by its type's module and name, under either spelling.
    if (attribute_is(type, "__module__", {"numpy"}) && attribute_is(type, "__name__", {"bool_", "bool"})) {
        Ref result = Ref::steal(PyObject_CallMethod(object, "__bool__", nullptr));
        if (!result) return PendingError::fetch();
        if (result.get() == Py_True) return true;
        if (result.get() == Py_False) return false;
        return PendingError::type_error("__bool__ of '" + type_qualname(object) + "' returned a non-bool value");
    }
    return conversion_error(object, "PyBool");
}

PyResult<std::vector<double>> sample_arg(PyObject* object) {
    // A str is itself a sequence, so it is refused before "12" could be read character by
    // character.
    if (PyUnicode_Check(object)) return PendingError::type_error("a 'str' is not accepted as a sequence of numbers");
    if (!PySequence_Check(object)) return conversion_error(object, "Sequence");

    std::vector<double> values;
    // The length is only a hint: a wrong or failing __len__ must not matter,
    // and an absurd one must not reserve memory the data will never need.
    Py_ssize_t hint = PySequence_Size(object);
    if (hint < 0) PyErr_Clear();
    else values.reserve(std::min<std::size_t>(static_cast<std::size_t>(hint), std::size_t{1} << 20));

    Ref iterator = Ref::steal(PyObject_GetIter(object));
    if (!iterator) return PendingError::fetch();
    // A null item ends the loop either on exhaustion or on error; the check after the loop tells
    // them apart.
    while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
        // The first item that is not a number ends the conversion with that item's error.
        PY_TRY(double value, float_arg(item.get()));
        values.push_back(value);
    }
    if (PyErr_Occurred()) return PendingError::fetch();
    return values;
}

Ref created(PyObject* object, const char* what) {
    if (object != nullptr) return Ref::steal(object);
    // MemoryError becomes std::bad_alloc, as documented in the header; any other failure is an
    // internal fault below.
    if (PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    std::string detail;
    PendingError error = PendingError::fetch();
    Ref exception = std::move(error).materialise();
    // An exception whose text cannot be read gives an empty detail.
    detail = str_of(exception.get(), "");
    brimsel_core::fault(std::string("failed to create a result ") + what + ": " + detail);
}

Ref py_float(double value) { return created(PyFloat_FromDouble(value), "float"); }
Ref py_count(std::uint64_t value) {
    return created(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(value)), "int");
}
// Borrowing the singleton yields a new reference to it, as every result conversion returns.
Ref py_bool(bool value) { return Ref::borrow(value ? Py_True : Py_False); }
Ref py_none() { return Ref::borrow(Py_None); }
Ref py_str(std::string_view text) {
    return created(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())), "str");
}
Ref py_optional_float(std::optional<double> value) { return value ? py_float(*value) : py_none(); }

Ref py_count_list(const std::vector<std::uint64_t>& values) {
    Ref list = created(PyList_New(static_cast<Py_ssize_t>(values.size())), "list");
    for (std::size_t i = 0; i < values.size(); ++i)
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), py_count(values[i]).release());
    return list;
}

Ref py_bool_list(const std::vector<bool>& values) {
    Ref list = created(PyList_New(static_cast<Py_ssize_t>(values.size())), "list");
    for (std::size_t i = 0; i < values.size(); ++i)
        PyList_SetItem(list.get(), static_cast<Py_ssize_t>(i), py_bool(values[i]).release());
    return list;
}

Ref py_pair(Ref first, Ref second) {
    Ref tuple = created(PyTuple_New(2), "tuple");
    // Each SetItem takes over one element's reference, so the tuple owns both.
    PyTuple_SetItem(tuple.get(), 0, first.release());
    PyTuple_SetItem(tuple.get(), 1, second.release());
    return tuple;
}

}  // namespace _tolvane_py::binding
