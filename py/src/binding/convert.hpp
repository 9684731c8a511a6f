#pragma once
// Conversions between Python objects and library values. Argument conversions
// take one object and give a value or a PendingError (Args::get adds the
// parameter name); result conversions give a new reference, and a failure to
// create a result object is an internal fault (MemoryError stays MemoryError).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/object.hpp"
#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// TypeError "'{type qualname}' object cannot be converted to '{target}'".
PendingError conversion_error(PyObject* object, std::string_view target);

// The interpreter's float conversion (float, int, __float__, __index__).
PyResult<double> float_arg(PyObject* object);
// Unsigned 64-bit count or seed by the index protocol; negative or too large
// values keep the interpreter's OverflowError.
PyResult<std::uint64_t> count_arg(PyObject* object);
// True, False or a NumPy boolean scalar only.
PyResult<bool> flag_arg(PyObject* object);
// Any sequence of numbers other than a str, copied.
PyResult<std::vector<double>> sample_arg(PyObject* object);

// Checks a freshly created result object: null is an internal fault naming
// `what`, except that MemoryError is passed on as an allocation failure.
Ref created(PyObject* object, const char* what);

Ref py_float(double value);
Ref py_count(std::uint64_t value);
Ref py_bool(bool value);
Ref py_str(std::string_view text);
Ref py_optional_float(std::optional<double> value);
Ref py_none();
Ref py_count_list(const std::vector<std::uint64_t>& values);
Ref py_bool_list(const std::vector<bool>& values);
Ref py_pair(Ref first, Ref second);

}  // namespace _tolvane_py::binding
