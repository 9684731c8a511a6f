#include "scale/py_scale.hpp"

#include <brimsel_core/float_format.hpp>
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"

namespace _tolvane_py::scale {

using binding::ArgSpec;
using binding::Args;
using binding::flag_arg;
using binding::float_arg;
using binding::PyResult;
using binding::Ref;
using brimsel_core::format_float;
namespace core_scale = brimsel_core::scale;

namespace {

// ---- the class ---------------------------------------------------------------

constexpr const char* kData[] = {"data"};
constexpr ArgSpec kScaleArgs{"scale", "ScaleEstimator", kData, 1, {}};

PyResult<Ref> scale_body(const PyScale& self, const Args& args) {
    PY_TRY(std::vector<double> data, args.get(0, binding::sample_arg));
    brimsel_core::Result<double> value = self.scale.scale(data);
    if (!value.ok()) return error::to_py_err(value.error());
    return binding::py_float(value.value());
}

PyResult<Ref> repr_body(const PyScale& self) { return binding::py_str(self.repr); }

const binding::MethodEntry kMethods[] = {
    binding::method<PyScale, kScaleClass, kScaleArgs, scale_body>(
        "scale", "scale($self, data)\n--\n\nThe robust scale of ``data`` (raises ``RobustError`` on degenerate input)."),
};

binding::TypeCell cell;

// ---- factories -----------------------------------------------------------------

PyResult<Ref> make_scale(dispatch::AnyScale held, std::string repr) {
    return binding::new_instance(kScaleClass, PyScale{std::move(held), std::move(repr)});
}

const char* flag_text(bool flag) { return flag ? "true" : "false"; }

constexpr const char* kConsistency[] = {"consistency"};
constexpr const char* kConsistencyCorrection[] = {"consistency", "finite_sample_correction"};
constexpr const char* kK[] = {"k"};
constexpr ArgSpec kMadArgs{"mad", nullptr, kConsistency, 0, {}};
constexpr ArgSpec kQnArgs{"qn", nullptr, kConsistencyCorrection, 0, {}};
constexpr ArgSpec kSnArgs{"sn", nullptr, kConsistencyCorrection, 0, {}};
constexpr ArgSpec kHuberProposal2Args{"huber_proposal2", nullptr, kK, 0, {}};

PyResult<Ref> mad_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kMadArgs, args, kwargs));
    PY_TRY(double consistency, parsed.get_or(0, float_arg, core_scale::kMadConsistency));
    return make_scale(core_scale::Mad(consistency), "Mad(consistency=" + format_float(consistency) + ")");
}

// Qn and Sn share their parameters and defaults' shape.
template <class Estimator>
PyResult<Ref> pairwise_scale(const ArgSpec& spec, PyObject* args, PyObject* kwargs, double fallback,
                             const char* repr_head) {
    PY_TRY(Args parsed, binding::parse_args(spec, args, kwargs));
    PY_TRY(double consistency, parsed.get_or(0, float_arg, fallback));
    PY_TRY(bool correction, parsed.get_or(1, flag_arg, true));
    return make_scale(Estimator(consistency, correction), repr_head + format_float(consistency) +
                                                              ", finite_sample_correction=" +
                                                              flag_text(correction) + ")");
}

PyResult<Ref> qn_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return pairwise_scale<core_scale::Qn>(kQnArgs, args, kwargs, 2.2219, "Qn(consistency=");
}

PyResult<Ref> sn_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return pairwise_scale<core_scale::Sn>(kSnArgs, args, kwargs, 1.1926, "Sn(consistency=");
}

PyResult<Ref> huber_proposal2_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kHuberProposal2Args, args, kwargs));
    PY_TRY(double k, parsed.get_or(0, float_arg, 1.345));
    return make_scale(core_scale::HuberProposal2(k), "HuberProposal2(k=" + format_float(k) + ")");
}

PyMethodDef kFunctions[] = {
    binding::varargs_def<mad_body>(
        "mad",
        "mad(consistency=1.482602218505602)\n--\n\nMedian absolute deviation, ``s = consistency · "
        "median|rᵢ − median r|`` (the\ndefault ``consistency = 1.4826`` makes it consistent for σ at the "
        "Gaussian)."),
    binding::varargs_def<qn_body>(
        "qn",
        "qn(consistency=2.2219, finite_sample_correction=True)\n--\n\nRousseeuw & Croux's ``Qn`` scale (≈ 82% "
        "efficiency, 50% breakdown)."),
    binding::varargs_def<sn_body>(
        "sn",
        "sn(consistency=1.1926, finite_sample_correction=True)\n--\n\nRousseeuw & Croux's ``Sn`` scale (≈ 58% "
        "efficiency, 50% breakdown)."),
    binding::varargs_def<huber_proposal2_body>(
        "huber_proposal2",
        "huber_proposal2(k=1.345)\n--\n\nHuber's \"Proposal 2\" simultaneous location–scale estimate with "
        "tuning ``k``\n(default ``1.345``)."),
};

}  // namespace

const binding::ClassSpec kScaleClass{
    "ScaleEstimator",
    "_tolvane_py::scale::PyScale",
    "A robust scale estimator: given a sample, return a Gaussian-consistent\n"
    "estimate of its spread `s` (used to standardise residuals as `r/s`).\n\n"
    "Construct one with a factory: :func:`mad`, :func:`qn`, :func:`sn`,\n"
    ":func:`huber_proposal2` (or the aliases ``Mad``, ``Qn``, ``Sn`` …).",
    nullptr,
    kMethods,
    {},
    nullptr,
    binding::repr<PyScale, kScaleClass, repr_body>(),
    binding::instance_layout<PyScale>(),
    &cell,
};

std::span<PyMethodDef> scale_functions() { return kFunctions; }

}  // namespace _tolvane_py::scale
