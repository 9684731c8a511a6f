// The Python class HodgesLehmannFit: the result of hodges_lehmann.

#include <string>

#include <brimsel/location/pairwise_constants.hpp>
#include <brimsel_core/float_format.hpp>
#include "location/location.hpp"

namespace _tolvane_py::location {

namespace {

using Self = binding::Class<HodgesLehmannFit, kHodgesLehmannFitClass>;

// Both methods ignore the fit and return fixed library constants, so every HodgesLehmannFit
// reports the same efficiency and breakdown point whatever data produced it.
double efficiency_of(const HodgesLehmannFit&) { return brimsel::location::kThreeOverPi; }
double breakdown_of(const HodgesLehmannFit&) { return brimsel::location::kPairwiseBreakdown; }

// Writes the text as HodgesLehmannFit(estimate=<value>), with append_float choosing how the number
// is written; no other field exists to show.
std::string repr_of(const HodgesLehmannFit& self) {
    std::string text = "HodgesLehmannFit(estimate=";
    brimsel_core::append_float(text, self.estimate);
    text += ')';
    return text;
}

// These are zero-argument Python methods, called with parentheses, while estimate below is a
// property.
const binding::MethodEntry kMethods[] = {
    Self::method_noargs<efficiency_of>("gaussian_efficiency",
                                       "Gaussian efficiency ``3/π ≈ 0.955`` (the Wilcoxon ARE)."),
    Self::method_noargs<breakdown_of>("breakdown_point", "Asymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
};

// estimate is the struct's only field, so this is its only getter.
const binding::GetterEntry kGetters[] = {
    Self::getter<&HodgesLehmannFit::estimate>("estimate", "The location estimate."),
};

}  // namespace

// Unlike the estimator specs, this one sets no .constructor or repr of its own beyond repr_of;
// instances are made by hodges_lehmann_of through new_instance.
const binding::ClassSpec kHodgesLehmannFitClass{
    .python_name = "HodgesLehmannFit",
    .binding_type = "_tolvane_py::location::HodgesLehmannFit",
    .doc = "A Hodges–Lehmann location estimate (median of the Walsh averages).",
    .methods = kMethods,
    .getters = kGetters,
    .repr = Self::repr<repr_of>(),
    .layout = binding::instance_layout<HodgesLehmannFit>(),
};

}  // namespace _tolvane_py::location
