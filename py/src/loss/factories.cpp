// The loss factories and the module functions over a Loss.

#include <utility>

#include <brimsel_core/float_format.hpp>
#include <brimsel_core/theory/theory.hpp>
#include "loss/loss.hpp"

namespace _tolvane_py::loss {

using binding::PyResult;
using binding::Ref;
using brimsel_core::format_float;
namespace rho = brimsel_core::rho;

namespace {

// Family names by AnyLoss tag.
constexpr const char* kFamilyNames[] = {"LeastSquares", "L1",     "Huber",   "TukeyBiweight",
                                        "Cauchy",       "Welsch", "Andrews", "Hampel"};

// The tag indexes kFamilyNames, so that array must list the families in AnyLoss's tag order and
// every tag must be below eight; the name points at a string literal, so it outlives every Loss.
PyResult<Ref> make_loss(dispatch::AnyLoss held, std::string repr) {
    const char* name = kFamilyNames[held.tag()];
    return binding::new_instance(kLossClass, Loss{std::move(held), std::move(repr), name});
}

// These two families have no constant, so there is nothing to validate and no error path; the repr
// is fixed text.
PyResult<Ref> least_squares_of() { return make_loss(rho::LeastSquares{}, "LeastSquares()"); }
PyResult<Ref> l1_of() { return make_loss(rho::L1{}, "L1()"); }

// The one-constant families: validate the constant, name it.
template <class Family>
PyResult<Ref> one_constant(const char* repr_head, double value) {
    // Family::create validates the constant; a rejected value leaves through PY_TRY as a Python
    // error, before any Loss is made.
    PY_TRY(Family made, binding::library_result(Family::create(value)));
    // The repr records the value as requested, e.g. huber_of(2.0) gives "Huber(k=" plus
    // format_float(2.0) plus ")".
    return make_loss(std::move(made), repr_head + format_float(value) + ")");
}

// Each wrapper only fixes the family and the repr head that carries its parameter name.
PyResult<Ref> huber_of(double k) { return one_constant<rho::Huber>("Huber(k=", k); }
PyResult<Ref> tukey_of(double c) { return one_constant<rho::TukeyBiweight>("TukeyBiweight(c=", c); }
PyResult<Ref> cauchy_of(double c) { return one_constant<rho::Cauchy>("Cauchy(c=", c); }
PyResult<Ref> welsch_of(double c) { return one_constant<rho::Welsch>("Welsch(c=", c); }
PyResult<Ref> andrews_of(double c) { return one_constant<rho::Andrews>("Andrews(c=", c); }

// The three constants are validated together by Hampel::create, which the docstring describes as 0
// < a ≤ b < c; the repr lists all three in order.
PyResult<Ref> hampel_of(double a, double b, double c) {
    PY_TRY(rho::Hampel made, binding::library_result(rho::Hampel::create(a, b, c)));
    return make_loss(std::move(made),
                     "Hampel(a=" + format_float(a) + ", b=" + format_float(b) + ", c=" + format_float(c) + ")");
}

// Every factory parameter is optional and defaults to the same library constant that coerce_loss
// uses for the family's name, so huber() and the name "huber" give the same constant.
constexpr auto kHuberArgs = binding::signature("huber", binding::arg("k", rho::kHuberDefaultK));
constexpr auto kTukeyArgs = binding::signature("tukey", binding::arg("c", rho::kTukeyDefaultC));
constexpr auto kCauchyArgs = binding::signature("cauchy", binding::arg("c", rho::kCauchyDefaultC));
constexpr auto kWelschArgs = binding::signature("welsch", binding::arg("c", rho::kWelschDefaultC));
constexpr auto kAndrewsArgs = binding::signature("andrews", binding::arg("c", rho::kAndrewsDefaultC));
// The three Hampel defaults apply independently, so a caller may override just one of a, b or c.
constexpr auto kHampelArgs =
    binding::signature("hampel", binding::arg("a", rho::kHampelDefaultA), binding::arg("b", rho::kHampelDefaultB),
                       binding::arg("c", rho::kHampelDefaultC));

using LossArg = binding::Receiver<Loss>;
// These three parameters are declared as Receiver<Loss>, so through InstanceConversion they take a
// Loss object; the names and None that coerce_loss accepts for estimator parameters do not apply
// here.
constexpr auto kEfficiencyArgs = binding::signature("gaussian_efficiency", binding::arg<LossArg>("loss"));
constexpr auto kVarianceArgs = binding::signature("asymptotic_variance", binding::arg<LossArg>("loss"));
constexpr auto kBreakdownArgs = binding::signature("breakdown_point", binding::arg<LossArg>("loss"));

// Uses the same quadrature node count as the Loss.gaussian_efficiency method, so the module
// function and the method give the same value for a given loss.
double efficiency_of(const LossArg& loss) {
    return brimsel_core::theory::gaussian_efficiency(loss->loss, brimsel_core::theory::kQuadratureNodes);
}

// Mirrors Loss.asymptotic_variance with the same node count.
double variance_of(const LossArg& loss) {
    return brimsel_core::theory::asymptotic_variance(loss->loss, brimsel_core::theory::kQuadratureNodes);
}

// A plain regression M-estimator has breakdown point 0 whatever its loss.
double breakdown_of(const LossArg&) { return 0.0; }

// Eight factories, then the three theory functions: the registration order stated in loss.hpp,
// which module.cpp follows for __all__.
PyMethodDef kFunctions[] = {
    binding::function_noargs<least_squares_of>(
        "least_squares",
        "The least-squares (L2) loss ``ρ(r) = r²/2``: the efficient, zero-breakdown\n"
        "baseline (gives the mean / OLS)."),
    binding::function_noargs<l1_of>("l1",
                                    "The L1 (absolute-value) loss ``ρ(r) = |r|``: gives the median / L1 regression."),
    binding::function<kHuberArgs, huber_of>("Huber's loss (monotone, convex): quadratic near 0, linear in the tails.\n"
                                            "``k`` defaults to ``1.345`` (≈ 95% Gaussian efficiency)."),
    binding::function<kTukeyArgs, tukey_of>("Tukey's biweight (redescending). ``c`` defaults to ``4.685`` (≈ 95%\n"
                                            "efficiency as an M-step; use ``c ≈ 1.547`` for a 50%-breakdown S-scale)."),
    binding::function<kCauchyArgs, cauchy_of>(
        "The Cauchy (Lorentzian) soft redescender. ``c`` defaults to ``2.3849``."),
    binding::function<kWelschArgs, welsch_of>(
        "Welsch's (Leclerc's) smooth bounded redescender. ``c`` defaults to ``2.9846``."),
    binding::function<kAndrewsArgs, andrews_of>(
        "Andrews' sine-wave redescender (hard cutoff at ``cπ``). ``c`` defaults to ``1.339``."),
    binding::function<kHampelArgs, hampel_of>(
        "Hampel's three-part linear redescender with break-points ``0 < a ≤ b < c``\n"
        "(defaults ``(2, 4, 8)``)."),
    binding::function<kEfficiencyArgs, efficiency_of>(
        "Asymptotic Gaussian efficiency of an M-estimator using this `loss`."),
    binding::function<kVarianceArgs, variance_of>("Asymptotic variance ``E[ψ²]/(E[ψ'])²`` of this `loss`."),
    binding::function<kBreakdownArgs, breakdown_of>(
        "Breakdown point of a plain regression M-estimator using this `loss`: always\n"
        "``0.0`` (a single high-leverage point can carry the fit). The high-breakdown\n"
        "estimators report their own design breakdown instead."),
};

}  // namespace

// Static array, so the span stays valid for the whole process.
std::span<PyMethodDef> loss_functions() { return kFunctions; }

}  // namespace _tolvane_py::loss
