#pragma once
// The location functions m_location, trimmed_mean, winsorized_mean and
// hodges_lehmann, and their result classes LocationFit and HodgesLehmannFit.

#include <cstdint>
#include <span>

#include "binding/class.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::location {

struct LocationFit {
    double estimate;
    double scale;
    std::uint64_t iters;
};

struct HodgesLehmannFit {
    double estimate;
};

extern const binding::ClassSpec kLocationFitClass;
extern const binding::ClassSpec kHodgesLehmannFitClass;

// Module functions, in registration order: m_location, trimmed_mean,
// winsorized_mean, hodges_lehmann.
std::span<PyMethodDef> location_functions();

}  // namespace _tolvane_py::location
