#pragma once
// The Python class ScaleEstimator, the four scale factories, and coerce_scale
// for the functions and classes that take a scale argument.

#include <span>
#include <string>

#include "binding/class.hpp"
#include "binding/py_result.hpp"
#include "dispatch/any_scale.hpp"

namespace _tolvane_py::scale {

struct PyScale {
    dispatch::AnyScale scale;
    std::string repr;  // fixed when the object is made
};

extern const binding::ClassSpec kScaleClass;

// Module functions, in registration order: mad, qn, sn, huber_proposal2.
std::span<PyMethodDef> scale_functions();

// None or absent -> `fallback`; a ScaleEstimator -> a copy of its estimator; a
// str -> the estimator of that name (ASCII letters compared without case).
binding::PyResult<dispatch::AnyScale> coerce_scale(PyObject* object, const dispatch::AnyScale& fallback);

}  // namespace _tolvane_py::scale

namespace _tolvane_py::binding {

// A scale parameter: resolved after the other parameters by coerce_scale.
template <>
struct ArgConversion<dispatch::AnyScale> : ResolvedLastConversion<dispatch::AnyScale, scale::coerce_scale> {};

}  // namespace _tolvane_py::binding
