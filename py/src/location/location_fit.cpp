// The Python class LocationFit: the result of m_location.

#include <string>

#include <brimsel_core/float_format.hpp>
#include "location/location.hpp"
#include "binding/convert.hpp"

namespace _tolvane_py::location {

using binding::PyResult;
using binding::Ref;

namespace {

PyResult<Ref> estimate_body(const LocationFit& self) { return binding::py_float(self.estimate); }
PyResult<Ref> scale_body(const LocationFit& self) { return binding::py_float(self.scale); }
PyResult<Ref> iters_body(const LocationFit& self) { return binding::py_count(self.iters); }

PyResult<Ref> repr_body(const LocationFit& self) {
    std::string text = "LocationFit(estimate=";
    brimsel_core::append_float(text, self.estimate);
    text += ", scale=";
    brimsel_core::append_float(text, self.scale);
    text += ", iters=" + std::to_string(self.iters) + ")";
    return binding::py_str(text);
}

const binding::GetterEntry kGetters[] = {
    binding::getter<LocationFit, kLocationFitClass, estimate_body>("estimate", "The location estimate ``θ̂``."),
    binding::getter<LocationFit, kLocationFitClass, scale_body>(
        "scale", "The robust scale used to standardise residuals."),
    binding::getter<LocationFit, kLocationFitClass, iters_body>("iters", "IRLS iterations performed."),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kLocationFitClass{
    "LocationFit",
    "_tolvane_py::location::LocationFit",
    "A fitted M-estimate of location.",
    nullptr,
    {},
    kGetters,
    nullptr,
    binding::repr<LocationFit, kLocationFitClass, repr_body>(),
    binding::instance_layout<LocationFit>(),
    &cell,
};

}  // namespace _tolvane_py::location
