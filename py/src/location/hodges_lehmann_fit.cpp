// The Python class HodgesLehmannFit: the result of hodges_lehmann.

#include <string>

#include <brimsel_core/float_format.hpp>
#include "location/location.hpp"
#include "location/pairwise_constants.hpp"
#include "binding/convert.hpp"

namespace _tolvane_py::location {

using binding::PyResult;
using binding::Ref;

namespace {

PyResult<Ref> estimate_body(const HodgesLehmannFit& self) { return binding::py_float(self.estimate); }
PyResult<Ref> efficiency_body(const HodgesLehmannFit&) { return binding::py_float(kThreeOverPi); }
PyResult<Ref> breakdown_body(const HodgesLehmannFit&) { return binding::py_float(kPairwiseBreakdown); }

PyResult<Ref> repr_body(const HodgesLehmannFit& self) {
    std::string text = "HodgesLehmannFit(estimate=";
    brimsel_core::append_float(text, self.estimate);
    text += ')';
    return binding::py_str(text);
}

const binding::MethodEntry kMethods[] = {
    binding::method_noargs<HodgesLehmannFit, kHodgesLehmannFitClass, efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency($self)\n--\n\nGaussian efficiency ``3/π ≈ 0.955`` (the Wilcoxon ARE)."),
    binding::method_noargs<HodgesLehmannFit, kHodgesLehmannFitClass, breakdown_body>(
        "breakdown_point", "breakdown_point($self)\n--\n\nAsymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
};

const binding::GetterEntry kGetters[] = {
    binding::getter<HodgesLehmannFit, kHodgesLehmannFitClass, estimate_body>("estimate",
                                                                             "The location estimate."),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kHodgesLehmannFitClass{
    "HodgesLehmannFit",
    "_tolvane_py::location::HodgesLehmannFit",
    "A Hodges–Lehmann location estimate (median of the Walsh averages).",
    nullptr,
    kMethods,
    kGetters,
    nullptr,
    binding::repr<HodgesLehmannFit, kHodgesLehmannFitClass, repr_body>(),
    binding::instance_layout<HodgesLehmannFit>(),
    &cell,
};

}  // namespace _tolvane_py::location
