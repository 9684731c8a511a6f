/*
 * Defines the Python class Loss, which wraps one AnyLoss together with a repr string and family
 * name fixed when a factory makes the object. Its four pointwise methods forward a single residual
 * to the matching AnyLoss evaluator, and its theory methods pass the held loss with the shared
 * quadrature node count to the brimsel_core theory functions. Its getters read AnyLoss members or
 * the stored name. The spec sets no constructor; factories.cpp makes instances through
 * new_instance.
 */
#include "loss/loss.hpp"

#include <brimsel_core/theory/theory.hpp>

namespace _tolvane_py::loss {

using brimsel_core::theory::kQuadratureNodes;
using dispatch::AnyLoss;

namespace {

using Self = binding::Class<Loss, kLossClass>;

// Each pointwise method takes one required float; influence names its argument x, a data value
// rather than a residual.
constexpr auto kRhoArgs = binding::signature("rho", binding::arg<double>("r"));
constexpr auto kPsiArgs = binding::signature("psi", binding::arg<double>("r"));
constexpr auto kWeightArgs = binding::signature("weight", binding::arg<double>("r"));
constexpr auto kPsiPrimeArgs = binding::signature("psi_prime", binding::arg<double>("r"));
constexpr auto kInfluenceArgs = binding::signature("influence", binding::arg<double>("x"));

// One template serves four methods: the member-function pointer chooses the evaluator, e.g.
// at<&AnyLoss::psi>(self, 2.0) calls self.loss.psi(2.0).
template <double (AnyLoss::*Function)(double) const>
double at(const Loss& self, double r) {
    return (self.loss.*Function)(r);
}

// Builds the influence function afresh on every call and evaluates it once at x; nothing is kept
// between calls.
double influence_at(const Loss& self, double x) {
    return brimsel_core::theory::influence_function(self.loss, kQuadratureNodes)(x);
}

// Same node count as the module-level gaussian_efficiency, so both agree for a loss.
double efficiency_of(const Loss& self) {
    return brimsel_core::theory::gaussian_efficiency(self.loss, kQuadratureNodes);
}

// The docstrings give this as the reciprocal of the efficiency formula; both come from the theory
// functions with the same nodes.
double variance_of(const Loss& self) { return brimsel_core::theory::asymptotic_variance(self.loss, kQuadratureNodes); }

// Argument methods take their Python name from their signature; the zero-argument ones take it as
// their first argument.
const binding::MethodEntry kMethods[] = {
    Self::method<kRhoArgs, at<&AnyLoss::rho>>("``ρ(r)``: the loss at residual ``r``."),
    Self::method<kPsiArgs, at<&AnyLoss::psi>>(
        "``ψ(r) = ρ'(r)``: the score, i.e. the (unstandardised) influence shape."),
    Self::method<kWeightArgs, at<&AnyLoss::weight>>("``w(r) = ψ(r)/r``: the IRLS weight (``w(0) = 1`` by convention)."),
    Self::method<kPsiPrimeArgs, at<&AnyLoss::psi_prime>>("``ψ'(r) = ρ''(r)``: the curvature of the loss."),
    Self::method_noargs<efficiency_of>("gaussian_efficiency",
                                       "Asymptotic efficiency at the Gaussian, ``(E[ψ'])² / E[ψ²]``."),
    Self::method_noargs<variance_of>("asymptotic_variance", "Asymptotic variance ``E[ψ²] / (E[ψ'])²``."),
    Self::method<kInfluenceArgs, influence_at>(
        "The influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x`` (bounded for\n"
        "every loss here, so an extreme residual cannot blow the estimate up)."),
};

// Two-pointer getters: the first selects Loss::loss, the second the AnyLoss member read from it;
// name is the only getter on a Loss field directly.
const binding::GetterEntry kGetters[] = {
    Self::getter<&Loss::loss, &AnyLoss::tuning>(
        "tuning", "The tuning constant (``nan`` for losses without one, e.g. L1/least squares)."),
    Self::getter<&Loss::loss, &AnyLoss::is_redescending>(
        "is_redescending", "Whether ``ψ`` redescends to zero (⇒ ``ρ`` non-convex ⇒ needs a good start)."),
    Self::getter<&Loss::loss, &AnyLoss::rho_sup>(
        "rho_sup", "``sup ρ = ρ(∞)``: a float for bounded (redescending) losses, else ``None``."),
    Self::getter<&Loss::name>("name", "The loss family name, e.g. ``\"Huber\"``."),
};

}  // namespace

// The repr is the stored string, so it shows the constants as given to the factory, not values
// recomputed from the loss.
const binding::ClassSpec kLossClass{
    .python_name = "Loss",
    .binding_type = "_tolvane_py::loss::Loss",
    .doc =
        "A robust loss function `ρ`, together with the quantities derived from it: its\n"
        "score `ψ = ρ'`, IRLS weight `w(r) = ψ(r)/r`, and the influence-function /\n"
        "efficiency / variance theory.\n\n"
        "Construct one with a factory: :func:`huber`, :func:`tukey`, :func:`l1`, … (or\n"
        "their capitalised aliases ``Huber``, ``Tukey`` …).",
    .methods = kMethods,
    .getters = kGetters,
    .repr = Self::repr<&Loss::repr>(),
    .layout = binding::instance_layout<Loss>(),
};

}  // namespace _tolvane_py::loss
