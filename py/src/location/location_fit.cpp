// The Python class LocationFit: the result of m_location.

#include <string>

#include <brimsel_core/float_format.hpp>
#include "location/location.hpp"

namespace _tolvane_py::location {

namespace {

using Self = binding::Class<LocationFit, kLocationFitClass>;

// Shows all three fields in declaration order; the iteration count goes through std::to_string, so
// a count of 12 appears as iters=12, while the two doubles are written by append_float.
std::string repr_of(const LocationFit& self) {
    std::string text = "LocationFit(estimate=";
    brimsel_core::append_float(text, self.estimate);
    text += ", scale=";
    brimsel_core::append_float(text, self.scale);
    text += ", iters=" + std::to_string(self.iters) + ")";
    return text;
}

// Read-only views of the three struct fields; the class has no methods.
const binding::GetterEntry kGetters[] = {
    Self::getter<&LocationFit::estimate>("estimate", "The location estimate ``θ̂``."),
    Self::getter<&LocationFit::scale>("scale", "The robust scale used to standardise residuals."),
    Self::getter<&LocationFit::iters>("iters", "IRLS iterations performed."),
};

}  // namespace

// No .constructor is set; instances are made by m_location_of through new_instance.
const binding::ClassSpec kLocationFitClass{
    .python_name = "LocationFit",
    .binding_type = "_tolvane_py::location::LocationFit",
    .doc = "A fitted M-estimate of location.",
    .getters = kGetters,
    .repr = Self::repr<repr_of>(),
    .layout = binding::instance_layout<LocationFit>(),
};

}  // namespace _tolvane_py::location
