#pragma once
// The Python class Loss (one of the eight losses with its Gaussian theory),
// the loss factories and theory functions, and coerce_loss for the functions
// and classes that take a loss argument.

#include <span>
#include <string>

#include "binding/class.hpp"
#include "binding/py_result.hpp"
#include "dispatch/any_loss.hpp"

namespace _tolvane_py::loss {

struct Loss {
    dispatch::AnyLoss loss;
    std::string repr;  // fixed when the object is made
    const char* name;  // the family name
};

extern const binding::ClassSpec kLossClass;

// Module functions, in registration order: the eight factories, then
// gaussian_efficiency, asymptotic_variance and breakdown_point.
std::span<PyMethodDef> loss_functions();

// None or absent -> `fallback`; a Loss -> a copy of its loss; a str -> the loss
// of that name (ASCII letters compared without case); else TypeError.
binding::PyResult<dispatch::AnyLoss> coerce_loss(PyObject* object, const dispatch::AnyLoss& fallback);

}  // namespace _tolvane_py::loss

namespace _tolvane_py::binding {

// A loss parameter: resolved after the other parameters by coerce_loss.
template <>
struct ArgConversion<dispatch::AnyLoss> : ResolvedLastConversion<dispatch::AnyLoss, loss::coerce_loss> {};

// A parameter declared as a Loss.
template <>
struct ArgConversion<Receiver<loss::Loss>> : InstanceConversion<loss::Loss, loss::kLossClass> {};

}  // namespace _tolvane_py::binding
