#include "loss/loss.hpp"

#include <brimsel_core/theory/theory.hpp>
#include "binding/args.hpp"
#include "binding/convert.hpp"

namespace _tolvane_py::loss {

using binding::ArgSpec;
using binding::Args;
using binding::float_arg;
using binding::PyResult;
using binding::Ref;
using brimsel_core::theory::kQuadratureNodes;

namespace {

// ---- members -----------------------------------------------------------------

constexpr const char* kR[] = {"r"};
constexpr const char* kX[] = {"x"};
constexpr ArgSpec kRhoArgs{"rho", "Loss", kR, 1, {}};
constexpr ArgSpec kPsiArgs{"psi", "Loss", kR, 1, {}};
constexpr ArgSpec kWeightArgs{"weight", "Loss", kR, 1, {}};
constexpr ArgSpec kPsiPrimeArgs{"psi_prime", "Loss", kR, 1, {}};
constexpr ArgSpec kInfluenceArgs{"influence", "Loss", kX, 1, {}};

PyResult<Ref> rho_body(const Loss& self, const Args& args) {
    PY_TRY(double r, args.get(0, float_arg));
    return binding::py_float(self.loss.visit([r](const auto& l) { return l.rho(r); }));
}

PyResult<Ref> psi_body(const Loss& self, const Args& args) {
    PY_TRY(double r, args.get(0, float_arg));
    return binding::py_float(self.loss.visit([r](const auto& l) { return l.psi(r); }));
}

PyResult<Ref> weight_body(const Loss& self, const Args& args) {
    PY_TRY(double r, args.get(0, float_arg));
    return binding::py_float(self.loss.visit([r](const auto& l) { return l.weight(r); }));
}

PyResult<Ref> psi_prime_body(const Loss& self, const Args& args) {
    PY_TRY(double r, args.get(0, float_arg));
    return binding::py_float(self.loss.visit([r](const auto& l) { return l.psi_prime(r); }));
}

PyResult<Ref> influence_body(const Loss& self, const Args& args) {
    PY_TRY(double x, args.get(0, float_arg));
    auto influence = brimsel_core::theory::influence_function(self.loss, kQuadratureNodes);
    return binding::py_float(influence(x));
}

PyResult<Ref> efficiency_body(const Loss& self) {
    return binding::py_float(brimsel_core::theory::gaussian_efficiency(self.loss, kQuadratureNodes));
}

PyResult<Ref> variance_body(const Loss& self) {
    return binding::py_float(brimsel_core::theory::asymptotic_variance(self.loss, kQuadratureNodes));
}

PyResult<Ref> tuning_body(const Loss& self) { return binding::py_float(self.loss.tuning()); }
PyResult<Ref> redescending_body(const Loss& self) { return binding::py_bool(self.loss.is_redescending()); }
PyResult<Ref> rho_sup_body(const Loss& self) { return binding::py_optional_float(self.loss.rho_sup()); }
PyResult<Ref> name_body(const Loss& self) { return binding::py_str(self.name); }
PyResult<Ref> repr_body(const Loss& self) { return binding::py_str(self.repr); }

const binding::MethodEntry kMethods[] = {
    binding::method<Loss, kLossClass, kRhoArgs, rho_body>(
        "rho", "rho($self, r)\n--\n\n``ρ(r)``: the loss at residual ``r``."),
    binding::method<Loss, kLossClass, kPsiArgs, psi_body>(
        "psi", "psi($self, r)\n--\n\n``ψ(r) = ρ'(r)``: the score, i.e. the (unstandardised) influence shape."),
    binding::method<Loss, kLossClass, kWeightArgs, weight_body>(
        "weight", "weight($self, r)\n--\n\n``w(r) = ψ(r)/r``: the IRLS weight (``w(0) = 1`` by convention)."),
    binding::method<Loss, kLossClass, kPsiPrimeArgs, psi_prime_body>(
        "psi_prime", "psi_prime($self, r)\n--\n\n``ψ'(r) = ρ''(r)``: the curvature of the loss."),
    binding::method_noargs<Loss, kLossClass, efficiency_body>(
        "gaussian_efficiency",
        "gaussian_efficiency($self)\n--\n\nAsymptotic efficiency at the Gaussian, ``(E[ψ'])² / E[ψ²]``."),
    binding::method_noargs<Loss, kLossClass, variance_body>(
        "asymptotic_variance", "asymptotic_variance($self)\n--\n\nAsymptotic variance ``E[ψ²] / (E[ψ'])²``."),
    binding::method<Loss, kLossClass, kInfluenceArgs, influence_body>(
        "influence",
        "influence($self, x)\n--\n\nThe influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x`` (bounded for\n"
        "every loss here, so an extreme residual cannot blow the estimate up)."),
};

const binding::GetterEntry kGetters[] = {
    binding::getter<Loss, kLossClass, tuning_body>(
        "tuning", "The tuning constant (``nan`` for losses without one, e.g. L1/least squares)."),
    binding::getter<Loss, kLossClass, redescending_body>(
        "is_redescending", "Whether ``ψ`` redescends to zero (⇒ ``ρ`` non-convex ⇒ needs a good start)."),
    binding::getter<Loss, kLossClass, rho_sup_body>(
        "rho_sup", "``sup ρ = ρ(∞)``: a float for bounded (redescending) losses, else ``None``."),
    binding::getter<Loss, kLossClass, name_body>("name", "The loss family name, e.g. ``\"Huber\"``."),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kLossClass{
    "Loss",
    "_tolvane_py::loss::Loss",
    "A robust loss function `ρ`, together with the quantities derived from it: its\n"
    "score `ψ = ρ'`, IRLS weight `w(r) = ψ(r)/r`, and the influence-function /\n"
    "efficiency / variance theory.\n\n"
    "Construct one with a factory: :func:`huber`, :func:`tukey`, :func:`l1`, … (or\n"
    "their capitalised aliases ``Huber``, ``Tukey`` …).",
    nullptr,
    kMethods,
    kGetters,
    nullptr,
    binding::repr<Loss, kLossClass, repr_body>(),
    binding::instance_layout<Loss>(),
    &cell,
};

}  // namespace _tolvane_py::loss
