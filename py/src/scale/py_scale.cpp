/*
 * Python's ScaleEstimator class wraps an AnyScale estimator together with a repr string that is
 * fixed at construction. Four module factories, mad, qn, sn and huber_proposal2, each build the
 * library estimator from their keyword arguments. Each factory formats those arguments into the
 * repr and passes both to make_scale, which wraps them as a new Python object. The class's only
 * method, scale, hands the sample to the held estimator, so results and errors come from the
 * library.
 */
#include "scale/py_scale.hpp"

#include <brimsel_core/float_format.hpp>

namespace _tolvane_py::scale {

using binding::PyResult;
using binding::Ref;
using brimsel_core::format_float;
namespace core_scale = brimsel_core::scale;

namespace {

// ---- the class ---------------------------------------------------------------

using Self = binding::Class<PyScale, kScaleClass>;

// The one argument, data, arrives already converted to a vector of doubles.
constexpr auto kScaleArgs = binding::signature("scale", binding::arg<std::vector<double>>("data"));

// Forwards to the estimator held in the variant; a failing Result becomes the Python exception.
brimsel_core::Result<double> scale_of(const PyScale& self, const std::vector<double>& data) {
    return self.scale.scale(data);
}

const binding::MethodEntry kMethods[] = {
    Self::method<kScaleArgs, scale_of>("The robust scale of ``data`` (raises ``RobustError`` on degenerate input)."),
};

// ---- factories -----------------------------------------------------------------

PyResult<Ref> make_scale(dispatch::AnyScale held, std::string repr) {
    // The repr is stored rather than rebuilt later, so it always shows the arguments the factory
    // received.
    return Self::wrap(PyScale{std::move(held), std::move(repr)});
}

// Lowercase, so a repr reads "finite_sample_correction=false" rather than using Python's False.
const char* flag_text(bool flag) { return flag ? "true" : "false"; }

// These defaults are the same constants used in coerce_scale's name table, so mad() and the string
// "mad" give the same estimator.
constexpr auto kMadArgs = binding::signature("mad", binding::arg("consistency", core_scale::kMadConsistency));
constexpr auto kQnArgs = binding::signature("qn", binding::arg("consistency", core_scale::kQnConsistency),
                                            binding::arg("finite_sample_correction", true));
constexpr auto kSnArgs = binding::signature("sn", binding::arg("consistency", core_scale::kSnConsistency),
                                            binding::arg("finite_sample_correction", true));
constexpr auto kHuberProposal2Args =
    binding::signature("huber_proposal2", binding::arg("k", core_scale::kHuberProposal2DefaultK));

PyResult<Ref> mad_of(double consistency) {
    return make_scale(core_scale::Mad(consistency), "Mad(consistency=" + format_float(consistency) + ")");
}

// Qn and Sn share their parameters and representation.
template <class Estimator>
PyResult<Ref> pairwise_scale(const char* repr_head, double consistency, bool correction) {
    // For example, qn(consistency=2.0, finite_sample_correction=False) builds Qn(2.0, false) with
    // repr "Qn(consistency=" + format_float(2.0) + ", finite_sample_correction=false)".
    return make_scale(
        Estimator(consistency, correction),
        repr_head + format_float(consistency) + ", finite_sample_correction=" + flag_text(correction) + ")");
}

PyResult<Ref> qn_of(double consistency, bool correction) {
    return pairwise_scale<core_scale::Qn>("Qn(consistency=", consistency, correction);
}

PyResult<Ref> sn_of(double consistency, bool correction) {
    return pairwise_scale<core_scale::Sn>("Sn(consistency=", consistency, correction);
}

PyResult<Ref> huber_proposal2_of(double k) {
    return make_scale(core_scale::HuberProposal2(k), "HuberProposal2(k=" + format_float(k) + ")");
}

// The order here is the registration order promised by scale_functions in the header.
PyMethodDef kFunctions[] = {
    binding::function<kMadArgs, mad_of>(
        "Median absolute deviation, ``s = consistency · median|rᵢ − median r|`` (the\ndefault ``consistency = "
        "1.4826`` makes it consistent for σ at the Gaussian)."),
    binding::function<kQnArgs, qn_of>("Rousseeuw & Croux's ``Qn`` scale (≈ 82% efficiency, 50% breakdown)."),
    binding::function<kSnArgs, sn_of>("Rousseeuw & Croux's ``Sn`` scale (≈ 58% efficiency, 50% breakdown)."),
    binding::function<kHuberProposal2Args, huber_proposal2_of>(
        "Huber's \"Proposal 2\" simultaneous location–scale estimate with tuning ``k``\n(default ``1.345``)."),
};

}  // namespace

// The repr slot reads the stored PyScale::repr string; nothing is recomputed from the estimator.
const binding::ClassSpec kScaleClass{
    .python_name = "ScaleEstimator",
    .binding_type = "_tolvane_py::scale::PyScale",
    .doc =
        "A robust scale estimator: given a sample, return a Gaussian-consistent\n"
        "estimate of its spread `s` (used to standardise residuals as `r/s`).\n\n"
        "Construct one with a factory: :func:`mad`, :func:`qn`, :func:`sn`,\n"
        ":func:`huber_proposal2` (or the aliases ``Mad``, ``Qn``, ``Sn`` …).",
    .methods = kMethods,
    .repr = Self::repr<&PyScale::repr>(),
    .layout = binding::instance_layout<PyScale>(),
};

std::span<PyMethodDef> scale_functions() { return kFunctions; }

}  // namespace _tolvane_py::scale
