// The loss factories and the module functions over a Loss.

#include <utility>

#include <brimsel_core/float_format.hpp>
#include <brimsel_core/theory/theory.hpp>
#include "loss/loss.hpp"
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"

namespace _tolvane_py::loss {

using binding::ArgSpec;
using binding::Args;
using binding::float_arg;
using binding::PyResult;
using binding::Ref;
using brimsel_core::format_float;
namespace rho = brimsel_core::rho;

namespace {

// Family names by AnyLoss tag.
constexpr const char* kFamilyNames[] = {"LeastSquares", "L1",     "Huber",   "TukeyBiweight",
                                        "Cauchy",       "Welsch", "Andrews", "Hampel"};

PyResult<Ref> make_loss(dispatch::AnyLoss held, std::string repr) {
    const char* name = kFamilyNames[held.tag()];
    return binding::new_instance(kLossClass, Loss{std::move(held), std::move(repr), name});
}

PyResult<Ref> least_squares_body(PyObject*) { return make_loss(rho::LeastSquares{}, "LeastSquares()"); }
PyResult<Ref> l1_body(PyObject*) { return make_loss(rho::L1{}, "L1()"); }

// The one-constant families: convert the constant, validate it, name it.
template <class Family>
PyResult<Ref> one_constant(const ArgSpec& spec, PyObject* args, PyObject* kwargs, double fallback,
                           const char* repr_head) {
    PY_TRY(Args parsed, binding::parse_args(spec, args, kwargs));
    PY_TRY(double value, parsed.get_or(0, float_arg, fallback));
    brimsel_core::Result<Family> made = Family::create(value);
    if (!made.ok()) return error::to_py_err(made.error());
    return make_loss(std::move(made).value(), repr_head + format_float(value) + ")");
}

constexpr const char* kK[] = {"k"};
constexpr const char* kC[] = {"c"};
constexpr const char* kHampelParams[] = {"a", "b", "c"};
constexpr const char* kLossParam[] = {"loss"};
constexpr ArgSpec kHuberArgs{"huber", nullptr, kK, 0, {}};
constexpr ArgSpec kTukeyArgs{"tukey", nullptr, kC, 0, {}};
constexpr ArgSpec kCauchyArgs{"cauchy", nullptr, kC, 0, {}};
constexpr ArgSpec kWelschArgs{"welsch", nullptr, kC, 0, {}};
constexpr ArgSpec kAndrewsArgs{"andrews", nullptr, kC, 0, {}};
constexpr ArgSpec kHampelArgs{"hampel", nullptr, kHampelParams, 0, {}};
constexpr ArgSpec kEfficiencyArgs{"gaussian_efficiency", nullptr, kLossParam, 1, {}};
constexpr ArgSpec kVarianceArgs{"asymptotic_variance", nullptr, kLossParam, 1, {}};
constexpr ArgSpec kBreakdownArgs{"breakdown_point", nullptr, kLossParam, 1, {}};

PyResult<Ref> huber_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_constant<rho::Huber>(kHuberArgs, args, kwargs, 1.345, "Huber(k=");
}
PyResult<Ref> tukey_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_constant<rho::TukeyBiweight>(kTukeyArgs, args, kwargs, 4.685, "TukeyBiweight(c=");
}
PyResult<Ref> cauchy_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_constant<rho::Cauchy>(kCauchyArgs, args, kwargs, 2.3849, "Cauchy(c=");
}
PyResult<Ref> welsch_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_constant<rho::Welsch>(kWelschArgs, args, kwargs, 2.9846, "Welsch(c=");
}
PyResult<Ref> andrews_body(PyObject*, PyObject* args, PyObject* kwargs) {
    return one_constant<rho::Andrews>(kAndrewsArgs, args, kwargs, 1.339, "Andrews(c=");
}

PyResult<Ref> hampel_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kHampelArgs, args, kwargs));
    PY_TRY(double a, parsed.get_or(0, float_arg, 2.0));
    PY_TRY(double b, parsed.get_or(1, float_arg, 4.0));
    PY_TRY(double c, parsed.get_or(2, float_arg, 8.0));
    brimsel_core::Result<rho::Hampel> made = rho::Hampel::create(a, b, c);
    if (!made.ok()) return error::to_py_err(made.error());
    return make_loss(std::move(made).value(), "Hampel(a=" + format_float(a) + ", b=" + format_float(b) +
                                                  ", c=" + format_float(c) + ")");
}

PyResult<Ref> efficiency_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kEfficiencyArgs, args, kwargs));
    PY_TRY(auto loss, binding::instance_arg<Loss>(parsed, 0, kLossClass));
    return binding::py_float(
        brimsel_core::theory::gaussian_efficiency(loss->loss, brimsel_core::theory::kQuadratureNodes));
}

PyResult<Ref> variance_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kVarianceArgs, args, kwargs));
    PY_TRY(auto loss, binding::instance_arg<Loss>(parsed, 0, kLossClass));
    return binding::py_float(
        brimsel_core::theory::asymptotic_variance(loss->loss, brimsel_core::theory::kQuadratureNodes));
}

// A plain regression M-estimator has breakdown point 0 whatever its loss.
PyResult<Ref> breakdown_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kBreakdownArgs, args, kwargs));
    PY_TRY(auto loss, binding::instance_arg<Loss>(parsed, 0, kLossClass));
    return binding::py_float(0.0);
}

PyMethodDef kFunctions[] = {
    binding::noargs_def<least_squares_body>(
        "least_squares",
        "least_squares()\n--\n\nThe least-squares (L2) loss ``ρ(r) = r²/2``: the efficient, zero-breakdown\n"
        "baseline (gives the mean / OLS)."),
    binding::noargs_def<l1_body>(
        "l1", "l1()\n--\n\nThe L1 (absolute-value) loss ``ρ(r) = |r|``: gives the median / L1 regression."),
    binding::varargs_def<huber_body>(
        "huber",
        "huber(k=1.345)\n--\n\nHuber's loss (monotone, convex): quadratic near 0, linear in the tails.\n"
        "``k`` defaults to ``1.345`` (≈ 95% Gaussian efficiency)."),
    binding::varargs_def<tukey_body>(
        "tukey",
        "tukey(c=4.685)\n--\n\nTukey's biweight (redescending). ``c`` defaults to ``4.685`` (≈ 95%\n"
        "efficiency as an M-step; use ``c ≈ 1.547`` for a 50%-breakdown S-scale)."),
    binding::varargs_def<cauchy_body>(
        "cauchy",
        "cauchy(c=2.3849)\n--\n\nThe Cauchy (Lorentzian) soft redescender. ``c`` defaults to ``2.3849``."),
    binding::varargs_def<welsch_body>(
        "welsch",
        "welsch(c=2.9846)\n--\n\nWelsch's (Leclerc's) smooth bounded redescender. ``c`` defaults to "
        "``2.9846``."),
    binding::varargs_def<andrews_body>(
        "andrews",
        "andrews(c=1.339)\n--\n\nAndrews' sine-wave redescender (hard cutoff at ``cπ``). ``c`` defaults to "
        "``1.339``."),
    binding::varargs_def<hampel_body>(
        "hampel",
        "hampel(a=2.0, b=4.0, c=8.0)\n--\n\nHampel's three-part linear redescender with break-points "
        "``0 < a ≤ b < c``\n(defaults ``(2, 4, 8)``)."),
    binding::varargs_def<efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency(loss)\n--\n\nAsymptotic Gaussian efficiency of an M-estimator using this `loss`."),
    binding::varargs_def<variance_body>(
        "asymptotic_variance",
        "asymptotic_variance(loss)\n--\n\nAsymptotic variance ``E[ψ²]/(E[ψ'])²`` of this `loss`."),
    binding::varargs_def<breakdown_body>(
        "breakdown_point",
        "breakdown_point(loss)\n--\n\nBreakdown point of a plain regression M-estimator using this `loss`: "
        "always\n``0.0`` (a single high-leverage point can carry the fit). The high-breakdown\n"
        "estimators report their own design breakdown instead."),
};

}  // namespace

std::span<PyMethodDef> loss_functions() { return kFunctions; }

}  // namespace _tolvane_py::loss
