"""Text signatures and docstrings of the module functions, methods and
properties."""

import pytest

# function, text signature, docstring after the signature block
FUNCTIONS = [
    ("least_squares", "()",
     "The least-squares (L2) loss ``ρ(r) = r²/2``: the efficient, zero-breakdown\n"
     "baseline (gives the mean / OLS)."),
    ("l1", "()", "The L1 (absolute-value) loss ``ρ(r) = |r|``: gives the median / L1 regression."),
    ("huber", "(k=1.345)",
     "Huber's loss (monotone, convex): quadratic near 0, linear in the tails.\n"
     "``k`` defaults to ``1.345`` (≈ 95% Gaussian efficiency)."),
    ("tukey", "(c=4.685)",
     "Tukey's biweight (redescending). ``c`` defaults to ``4.685`` (≈ 95%\n"
     "efficiency as an M-step; use ``c ≈ 1.547`` for a 50%-breakdown S-scale)."),
    ("cauchy", "(c=2.3849)", "The Cauchy (Lorentzian) soft redescender. ``c`` defaults to ``2.3849``."),
    ("welsch", "(c=2.9846)",
     "Welsch's (Leclerc's) smooth bounded redescender. ``c`` defaults to ``2.9846``."),
    ("andrews", "(c=1.339)",
     "Andrews' sine-wave redescender (hard cutoff at ``cπ``). ``c`` defaults to ``1.339``."),
    ("hampel", "(a=2.0, b=4.0, c=8.0)",
     "Hampel's three-part linear redescender with break-points ``0 < a ≤ b < c``\n"
     "(defaults ``(2, 4, 8)``)."),
    ("gaussian_efficiency", "(loss)",
     "Asymptotic Gaussian efficiency of an M-estimator using this `loss`."),
    ("asymptotic_variance", "(loss)", "Asymptotic variance ``E[ψ²]/(E[ψ'])²`` of this `loss`."),
    ("breakdown_point", "(loss)",
     "Breakdown point of a plain regression M-estimator using this `loss`: always\n"
     "``0.0`` (a single high-leverage point can carry the fit). The high-breakdown\n"
     "estimators report their own design breakdown instead."),
    ("mad", "(consistency=1.482602218505602)",
     "Median absolute deviation, ``s = consistency · median|rᵢ − median r|`` (the\n"
     "default ``consistency = 1.4826`` makes it consistent for σ at the Gaussian)."),
    ("qn", "(consistency=2.2219, finite_sample_correction=True)",
     "Rousseeuw & Croux's ``Qn`` scale (≈ 82% efficiency, 50% breakdown)."),
    ("sn", "(consistency=1.1926, finite_sample_correction=True)",
     "Rousseeuw & Croux's ``Sn`` scale (≈ 58% efficiency, 50% breakdown)."),
    ("huber_proposal2", "(k=1.345)",
     "Huber's \"Proposal 2\" simultaneous location–scale estimate with tuning ``k``\n"
     "(default ``1.345``)."),
    ("datasets.stackloss", "()",
     "Brownlee's stack-loss data: 21 observations. Returns ``(X, y)`` with ``X``\n"
     "shaped ``21 × 3`` (air flow, water temperature, acid concentration) and ``y``\n"
     "the stack loss."),
    ("datasets.stars_cyg", "()",
     "Hertzsprung–Russell diagram of star cluster CYG OB1: 47 stars. Returns\n"
     "``(X, y)`` with ``X`` shaped ``47 × 1`` (``log.Te``) and ``y`` (``log.light``).\n"
     "Cases 11, 20, 30, 34 are giant-star outliers."),
]

METHODS = [
    ("Loss.rho", "($self, r)", "``ρ(r)``: the loss at residual ``r``."),
    ("Loss.psi", "($self, r)", "``ψ(r) = ρ'(r)``: the score, i.e. the (unstandardised) influence shape."),
    ("Loss.weight", "($self, r)", "``w(r) = ψ(r)/r``: the IRLS weight (``w(0) = 1`` by convention)."),
    ("Loss.psi_prime", "($self, r)", "``ψ'(r) = ρ''(r)``: the curvature of the loss."),
    ("Loss.gaussian_efficiency", "($self)",
     "Asymptotic efficiency at the Gaussian, ``(E[ψ'])² / E[ψ²]``."),
    ("Loss.asymptotic_variance", "($self)", "Asymptotic variance ``E[ψ²] / (E[ψ'])²``."),
    ("Loss.influence", "($self, x)",
     "The influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x`` (bounded for\n"
     "every loss here, so an extreme residual cannot blow the estimate up)."),
    ("ScaleEstimator.scale", "($self, data)",
     "The robust scale of ``data`` (raises ``RobustError`` on degenerate input)."),
]

PROPERTIES = [
    ("Loss.tuning", "The tuning constant (``nan`` for losses without one, e.g. L1/least squares)."),
    ("Loss.is_redescending", "Whether ``ψ`` redescends to zero (⇒ ``ρ`` non-convex ⇒ needs a good start)."),
    ("Loss.rho_sup", "``sup ρ = ρ(∞)``: a float for bounded (redescending) losses, else ``None``."),
    ("Loss.name", "The loss family name, e.g. ``\"Huber\"``."),
]


def _lookup(m, dotted):
    owner = m
    *path, last = dotted.split(".")
    for part in path:
        owner = getattr(owner, part)
    return owner.__dict__[last] if isinstance(owner, type) else getattr(owner, last)


@pytest.mark.parametrize("name, signature, doc", FUNCTIONS + METHODS, ids=[c[0] for c in FUNCTIONS + METHODS])
def test_text_signature_and_doc(m, name, signature, doc):
    member = _lookup(m, name)
    assert member.__text_signature__ == signature
    assert member.__doc__ == doc


@pytest.mark.parametrize("name, doc", PROPERTIES, ids=[c[0] for c in PROPERTIES])
def test_property_doc(m, name, doc):
    member = _lookup(m, name)
    assert member.__doc__ == doc
    assert member.__set__ is not None  # a data descriptor that refuses assignment
    with pytest.raises(AttributeError):
        member.__set__(m.huber(), 1)


def test_method_tables_in_order(m):
    members = [name for name in m.Loss.__dict__ if not name.startswith("__")]
    assert members[:7] == ["rho", "psi", "weight", "psi_prime", "gaussian_efficiency",
                           "asymptotic_variance", "influence"]
    assert sorted(members[7:]) == ["is_redescending", "name", "rho_sup", "tuning"]
