"""The interface texts in one table: the docstrings of the module, its classes,
functions, methods and properties, and the text signatures of everything
callable. A callable's docstring starts with "name(signature)\n--\n\n", which
the interpreter splits into __text_signature__ and __doc__."""

import sys

import pytest


def _design(m):
    x, y = m.datasets.stackloss()
    import numpy as np

    return np.column_stack([np.ones(len(y)), x]), y


def _stars(m):
    import numpy as np

    return np.column_stack(m.datasets.stars_cyg())


# An instance of each class with properties, to show that they refuse assignment.
INSTANCES = {
    "Loss": lambda m: m.huber(),
    "LocationFit": lambda m: m.m_location([1.0, 2.0, 3.0, 4.0, 100.0]),
    "HodgesLehmannFit": lambda m: m.hodges_lehmann([1.0]),
    "RegressionFit": lambda m: m.MEstimator().fit(*_design(m)),
    "LtsFit": lambda m: m.Lts().fit(*_design(m)),
    "TheilSenFit": lambda m: m.theil_sen([1.0, 2.0], [1.0, 3.0]),
    "ScatterFit": lambda m: m.Ogk().fit(_stars(m)),
    "McdFit": lambda m: m.Mcd().fit(_stars(m)),
    "TylerFit": lambda m: m.Tyler().fit(_stars(m)),
}

# kind, dotted name ("" for the module itself), text signature, docstring.
# A class's text signature shows only from 3.10 on: 3.9 drops the signature
# block of a heap type's docstring when it makes the type.
TEXTS = [
    # ---- modules
    ('module', '', None,
     "The compiled extension module. Registered classes and functions are surfaced\n"
     "to users through the `tolvane_py` Python package."),
    ('module', 'datasets', None,
     None),
    # ---- classes
    ('class', 'RobustError', None,
     "Raised by robust estimation routines on invalid input or a failed fit."),
    ('class', 'Loss', None,
     "A robust loss function `ρ`, together with the quantities derived from it: its\n"
     "score `ψ = ρ'`, IRLS weight `w(r) = ψ(r)/r`, and the influence-function /\n"
     "efficiency / variance theory.\n"
     "\n"
     "Construct one with a factory: :func:`huber`, :func:`tukey`, :func:`l1`, … (or\n"
     "their capitalised aliases ``Huber``, ``Tukey`` …)."),
    ('class', 'ScaleEstimator', None,
     "A robust scale estimator: given a sample, return a Gaussian-consistent\n"
     "estimate of its spread `s` (used to standardise residuals as `r/s`).\n"
     "\n"
     "Construct one with a factory: :func:`mad`, :func:`qn`, :func:`sn`,\n"
     ":func:`huber_proposal2` (or the aliases ``Mad``, ``Qn``, ``Sn`` …)."),
    ('class', 'LocationFit', None,
     "A fitted M-estimate of location."),
    ('class', 'HodgesLehmannFit', None,
     "A Hodges–Lehmann location estimate (median of the Walsh averages)."),
    ('class', 'RegressionFit', None,
     "A fitted robust regression that can report its sampling theory.\n"
     "\n"
     "Returned by :class:`MEstimator`, :class:`SEstimator` and :class:`MMEstimator`.\n"
     "\n"
     ".. note::\n"
     "   This object wraps a loss that is not safe to move between threads, so it is\n"
     "   **tied to the thread that created it** and cannot be shared across threads\n"
     "   or sent to another process (e.g. ``multiprocessing``); doing so raises.\n"
     "   Read its arrays out first if you need to move results across threads. The\n"
     "   other fit types (:class:`LtsFit`, scatter fits, …) have no such limit."),
    ('class', 'LtsFit', None,
     "A fitted Least Trimmed Squares regression."),
    ('class', 'TheilSenFit', None,
     "A fitted Theil–Sen simple-regression line ``y ≈ intercept + slope·x``."),
    ('class', 'ScatterFit', None,
     "A fitted robust location–scatter pair (shared by :class:`Ogk` and\n"
     ":class:`MScatter`)."),
    ('class', 'McdFit', None,
     "A fitted Minimum Covariance Determinant estimate."),
    ('class', 'TylerFit', None,
     "A fitted Tyler shape estimate (shape only; distances rank but are not\n"
     "χ²-calibrated)."),
    ('class', 'MEstimator', "(loss=None, scale=None, *, tol=1e-8, max_iter=100)",
     "Regression M-estimator (IRLS). Convex/unique for a monotone loss, but has\n"
     "**0 breakdown** against leverage; reach for :class:`MMEstimator` when\n"
     "outliers may also sit in ``X``.\n"
     "\n"
     "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD."),
    ('class', 'SEstimator', "(loss=None, *, delta=None, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
     "S-estimator (FAST-S): 50% breakdown by minimising a robust M-scale of the\n"
     "residuals. Lower efficiency than MM (which builds on it). Reproducible by\n"
     "default; set ``seed`` for a different reproducible run."),
    ('class', 'MMEstimator', "(s_loss=None, m_loss=None, *, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
     "MM-estimator (the default of widely used robust-regression software): an S-stage init + a redescending\n"
     "fixed-scale M-step, giving 50% breakdown **and** ≈ 95% efficiency. Start here\n"
     "for regression when contamination may sit in ``X`` as well as ``y``."),
    ('class', 'Lts', "(*, coverage=None, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
     "Least Trimmed Squares (FAST-LTS): a high-breakdown initializer that minimises\n"
     "the sum of the ``h`` smallest squared residuals."),
    ('class', 'Mcd', "(*, coverage=None, n_subsamples=500, reweight=True, seed=None, tol=1e-8, max_iter=100)",
     "FAST-MCD: affine-equivariant, 50%-breakdown robust covariance, reweighted\n"
     "(RMCD) by default. Reproducible by default; set ``seed`` for another run."),
    ('class', 'Ogk', "(scale=None, *, n_iter=2, reweight=True)",
     "OGK: a fast, deterministic, positive-definite robust covariance. ``scale``\n"
     "defaults to ``Qn``."),
    ('class', 'MScatter', "(loss=None, *, tol=1e-8, max_iter=100)",
     "A monotone M-estimator of location and scatter (low breakdown ≈ ``1/(p+1)``;\n"
     "the multivariate analogue of regression M-estimation). ``loss`` defaults to\n"
     "Huber."),
    ('class', 'Tyler', "(*, location=None, tol=1e-8, max_iter=100)",
     "Tyler's distribution-free M-estimator of *shape* (unit determinant). A robust\n"
     "centre may be supplied via ``location``; the default is the coordinatewise\n"
     "median."),
    # ---- module functions
    ('function', 'least_squares', "()",
     "The least-squares (L2) loss ``ρ(r) = r²/2``: the efficient, zero-breakdown\n"
     "baseline (gives the mean / OLS)."),
    ('function', 'l1', "()",
     "The L1 (absolute-value) loss ``ρ(r) = |r|``: gives the median / L1 regression."),
    ('function', 'huber', "(k=1.345)",
     "Huber's loss (monotone, convex): quadratic near 0, linear in the tails.\n"
     "``k`` defaults to ``1.345`` (≈ 95% Gaussian efficiency)."),
    ('function', 'tukey', "(c=4.685)",
     "Tukey's biweight (redescending). ``c`` defaults to ``4.685`` (≈ 95%\n"
     "efficiency as an M-step; use ``c ≈ 1.547`` for a 50%-breakdown S-scale)."),
    ('function', 'cauchy', "(c=2.3849)",
     "The Cauchy (Lorentzian) soft redescender. ``c`` defaults to ``2.3849``."),
    ('function', 'welsch', "(c=2.9846)",
     "Welsch's (Leclerc's) smooth bounded redescender. ``c`` defaults to ``2.9846``."),
    ('function', 'andrews', "(c=1.339)",
     "Andrews' sine-wave redescender (hard cutoff at ``cπ``). ``c`` defaults to ``1.339``."),
    ('function', 'hampel', "(a=2.0, b=4.0, c=8.0)",
     "Hampel's three-part linear redescender with break-points ``0 < a ≤ b < c``\n"
     "(defaults ``(2, 4, 8)``)."),
    ('function', 'gaussian_efficiency', "(loss)",
     "Asymptotic Gaussian efficiency of an M-estimator using this `loss`."),
    ('function', 'asymptotic_variance', "(loss)",
     "Asymptotic variance ``E[ψ²]/(E[ψ'])²`` of this `loss`."),
    ('function', 'breakdown_point', "(loss)",
     "Breakdown point of a plain regression M-estimator using this `loss`: always\n"
     "``0.0`` (a single high-leverage point can carry the fit). The high-breakdown\n"
     "estimators report their own design breakdown instead."),
    ('function', 'mad', "(consistency=1.482602218505602)",
     "Median absolute deviation, ``s = consistency · median|rᵢ − median r|`` (the\n"
     "default ``consistency = 1.4826`` makes it consistent for σ at the Gaussian)."),
    ('function', 'qn', "(consistency=2.2219, finite_sample_correction=True)",
     "Rousseeuw & Croux's ``Qn`` scale (≈ 82% efficiency, 50% breakdown)."),
    ('function', 'sn', "(consistency=1.1926, finite_sample_correction=True)",
     "Rousseeuw & Croux's ``Sn`` scale (≈ 58% efficiency, 50% breakdown)."),
    ('function', 'huber_proposal2', "(k=1.345)",
     'Huber\'s "Proposal 2" simultaneous location–scale estimate with tuning ``k``\n'
     "(default ``1.345``)."),
    ('function', 'datasets.stackloss', "()",
     "Brownlee's stack-loss data: 21 observations. Returns ``(X, y)`` with ``X``\n"
     "shaped ``21 × 3`` (air flow, water temperature, acid concentration) and ``y``\n"
     "the stack loss."),
    ('function', 'datasets.stars_cyg', "()",
     "Hertzsprung–Russell diagram of star cluster CYG OB1: 47 stars. Returns\n"
     "``(X, y)`` with ``X`` shaped ``47 × 1`` (``log.Te``) and ``y`` (``log.light``).\n"
     "Cases 11, 20, 30, 34 are giant-star outliers."),
    ('function', 'm_location', "(data, loss=None, scale=None, *, tol=1e-8, max_iter=100)",
     "M-estimate of location by IRLS: iterate ``θ ← Σ wᵢxᵢ / Σ wᵢ`` with\n"
     "``wᵢ = loss.weight((xᵢ − θ)/s)`` until convergence.\n"
     "\n"
     "``loss`` defaults to Huber (k=1.345), ``scale`` to the MAD."),
    ('function', 'trimmed_mean', "(data, alpha)",
     "The ``alpha``-trimmed mean (drop the lowest and highest ``alpha`` fraction);\n"
     "``alpha ∈ [0, 0.5)``."),
    ('function', 'winsorized_mean', "(data, alpha)",
     "The ``alpha``-Winsorized mean (clamp the tails instead of dropping them);\n"
     "``alpha ∈ [0, 0.5)``."),
    ('function', 'hodges_lehmann', "(data)",
     "The Hodges–Lehmann location estimate: the median of the Walsh averages\n"
     "``(xᵢ + xⱼ)/2`` over ``i ≤ j``."),
    # ---- methods
    ('method', 'HodgesLehmannFit.gaussian_efficiency', "($self)",
     "Gaussian efficiency ``3/π ≈ 0.955`` (the Wilcoxon ARE)."),
    ('method', 'HodgesLehmannFit.breakdown_point', "($self)",
     "Asymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
    # ---- module functions
    ('function', 'theil_sen', "(x, y)",
     "Fit a Theil–Sen line (median of pairwise slopes) to paired ``(x, y)`` data."),
    ('function', 'mahalanobis_distances', "(x, loc, scatter)",
     "Robust Mahalanobis distances of every row of ``X`` given a location ``loc``\n"
     "(``p``-vector) and an SPD scatter ``scatter`` (``p × p``)."),
    ('function', 'classical_covariance', "(x)",
     "The classical (non-robust) mean and unbiased sample covariance of ``X``,\n"
     "returned as ``(mean, covariance)``."),
    ('function', 'distance_cutoff', "(p, quantile)",
     "The distance cutoff ``√χ²_{p, quantile}`` for flagging outliers on ``p``\n"
     "variables."),
    ('function', 'outlier_flags', "(distances, p, quantile)",
     "Flag ``distances`` exceeding ``distance_cutoff(p, quantile)``."),
    # ---- methods
    ('method', 'Loss.rho', "($self, r)",
     "``ρ(r)``: the loss at residual ``r``."),
    ('method', 'Loss.psi', "($self, r)",
     "``ψ(r) = ρ'(r)``: the score, i.e. the (unstandardised) influence shape."),
    ('method', 'Loss.weight', "($self, r)",
     "``w(r) = ψ(r)/r``: the IRLS weight (``w(0) = 1`` by convention)."),
    ('method', 'Loss.psi_prime', "($self, r)",
     "``ψ'(r) = ρ''(r)``: the curvature of the loss."),
    ('method', 'Loss.gaussian_efficiency', "($self)",
     "Asymptotic efficiency at the Gaussian, ``(E[ψ'])² / E[ψ²]``."),
    ('method', 'Loss.asymptotic_variance', "($self)",
     "Asymptotic variance ``E[ψ²] / (E[ψ'])²``."),
    ('method', 'Loss.influence', "($self, x)",
     "The influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x`` (bounded for\n"
     "every loss here, so an extreme residual cannot blow the estimate up)."),
    ('method', 'ScaleEstimator.scale', "($self, data)",
     "The robust scale of ``data`` (raises ``RobustError`` on degenerate input)."),
    ('method', 'RegressionFit.gaussian_efficiency', "($self)",
     "Efficiency relative to the Gaussian MLE (from the final-stage loss)."),
    ('method', 'RegressionFit.asymptotic_variance', "($self)",
     "Asymptotic variance ``E[ψ²]/(E[ψ'])²``."),
    ('method', 'RegressionFit.influence', "($self, x)",
     "The influence function ``x ↦ ψ(x)/E[ψ']`` evaluated at ``x``."),
    ('method', 'RegressionFit.coef_covariance', "($self, x)",
     "Approximate coefficient covariance ``ŝ²·V·(XᵀX)⁻¹`` for the design ``X``."),
    ('method', 'LtsFit.gaussian_efficiency', "($self)",
     "Not reported: LTS's Gaussian efficiency is **not** ρ-derivable (a hard\n"
     "0/1 trim has no smooth ψ), unlike an M/S/MM :class:`RegressionFit`. Raises\n"
     "``NotImplementedError``."),
    ('method', 'TheilSenFit.predict', "($self, x)",
     "The predicted response at ``x``."),
    ('method', 'TheilSenFit.breakdown_point', "($self)",
     "Asymptotic breakdown point ``1 − 1/√2 ≈ 0.293``."),
    ('method', 'TheilSenFit.gaussian_efficiency', "($self)",
     "Not reported: Theil–Sen's Gaussian efficiency is a known constant but is\n"
     "**not** ρ-derivable, so only :meth:`breakdown_point` is exposed. Raises\n"
     "``NotImplementedError``."),
    ('method', 'MEstimator.fit', "($self, x, y)",
     "Fit to design matrix ``X`` (``n × p``) and response ``y`` (``n``)."),
    ('method', 'SEstimator.fit', "($self, x, y)",
     "Fit to design matrix ``X`` (``n × p``) and response ``y`` (``n``)."),
    ('method', 'MMEstimator.fit', "($self, x, y)",
     "Fit to design matrix ``X`` (``n × p``) and response ``y`` (``n``)."),
    ('method', 'Lts.fit', "($self, x, y)",
     "Fit to design matrix ``X`` (``n × p``) and response ``y`` (``n``)."),
    ('method', 'ScatterFit.distance_cutoff', "($self, quantile)",
     "The distance cutoff ``√χ²_{p, quantile}``."),
    ('method', 'ScatterFit.outliers', "($self, quantile)",
     "Flag each fitted row as an outlier (distance above the cutoff)."),
    ('method', 'McdFit.distance_cutoff', "($self, quantile)",
     "The distance cutoff ``√χ²_{p, quantile}``."),
    ('method', 'McdFit.outliers', "($self, quantile)",
     "Flag each fitted row as an outlier (distance above the cutoff)."),
    ('method', 'TylerFit.outliers_assuming_chi2_radial', "($self, quantile)",
     "Flag outliers assuming a χ²-radial (e.g. Gaussian) model, an opt-in that\n"
     "disregards the unidentified scale; for distribution-free use, threshold\n"
     ":attr:`distances` directly."),
    ('method', 'Mcd.fit', "($self, x)",
     "Fit to the ``n × p`` data matrix ``X``."),
    ('method', 'Ogk.fit', "($self, x)",
     "Fit to the ``n × p`` data matrix ``X``."),
    ('method', 'MScatter.fit', "($self, x)",
     "Fit to the ``n × p`` data matrix ``X``."),
    ('method', 'Tyler.fit', "($self, x)",
     "Fit to the ``n × p`` data matrix ``X``."),
    # ---- properties
    ('property', 'Loss.tuning', None,
     "The tuning constant (``nan`` for losses without one, e.g. L1/least squares)."),
    ('property', 'Loss.is_redescending', None,
     "Whether ``ψ`` redescends to zero (⇒ ``ρ`` non-convex ⇒ needs a good start)."),
    ('property', 'Loss.rho_sup', None,
     "``sup ρ = ρ(∞)``: a float for bounded (redescending) losses, else ``None``."),
    ('property', 'Loss.name', None,
     'The loss family name, e.g. ``"Huber"``.'),
    ('property', 'LocationFit.estimate', None,
     "The location estimate ``θ̂``."),
    ('property', 'LocationFit.scale', None,
     "The robust scale used to standardise residuals."),
    ('property', 'LocationFit.iters', None,
     "IRLS iterations performed."),
    ('property', 'HodgesLehmannFit.estimate', None,
     "The location estimate."),
    ('property', 'RegressionFit.coefficients', None,
     "Estimated coefficients ``β̂`` (a ``p``-vector)."),
    ('property', 'RegressionFit.scale', None,
     "Estimated residual scale ``ŝ``."),
    ('property', 'RegressionFit.residuals', None,
     "Residuals ``y − Xβ̂``."),
    ('property', 'RegressionFit.weights', None,
     "Final IRLS weights (near 0 for down-weighted outliers)."),
    ('property', 'RegressionFit.breakdown_point', None,
     "Asymptotic breakdown point (0 for a plain M-estimator; 0.5 for S/MM)."),
    ('property', 'LtsFit.coefficients', None,
     "Estimated coefficients."),
    ('property', 'LtsFit.scale', None,
     "Robust residual scale (MAD of the residuals)."),
    ('property', 'LtsFit.residuals', None,
     "Residuals ``y − Xβ̂`` for all ``n`` observations."),
    ('property', 'LtsFit.subset', None,
     "The retained ``h``-subset: indices of the smallest-residual observations."),
    ('property', 'LtsFit.objective', None,
     "The LTS objective: Σ of the ``h`` smallest squared residuals."),
    ('property', 'LtsFit.coverage', None,
     "Coverage ``h``: the number of observations retained."),
    ('property', 'LtsFit.breakdown_point', None,
     "Breakdown point ``(n − h + 1)/n``."),
    ('property', 'TheilSenFit.slope', None,
     "The median-of-pairwise-slopes estimate."),
    ('property', 'TheilSenFit.intercept', None,
     "The intercept, ``median(yᵢ − slope·xᵢ)``."),
    ('property', 'ScatterFit.location', None,
     "Robust location estimate ``μ̂`` (a ``p``-vector)."),
    ('property', 'ScatterFit.scatter', None,
     "Robust scatter (covariance) estimate ``Σ̂`` (``p × p``, SPD)."),
    ('property', 'ScatterFit.distances', None,
     "Robust Mahalanobis distances of the fitted rows."),
    ('property', 'ScatterFit.weights', None,
     "Final per-observation weights."),
    ('property', 'McdFit.location', None,
     "Reweighted (RMCD) location: the primary estimate."),
    ('property', 'McdFit.scatter', None,
     "Reweighted (RMCD) covariance: the primary estimate."),
    ('property', 'McdFit.distances', None,
     "Robust Mahalanobis distances w.r.t. the primary ``(location, scatter)``."),
    ('property', 'McdFit.weights', None,
     "Reweighting weights (``1`` retained, ``0`` rejected by the χ² cutoff)."),
    ('property', 'McdFit.raw_location', None,
     "Raw (consistency-corrected) MCD location: the best ``h``-subset mean."),
    ('property', 'McdFit.raw_scatter', None,
     "Raw (consistency-corrected) MCD covariance."),
    ('property', 'McdFit.support', None,
     "The retained min-determinant ``h``-subset (ascending indices)."),
    ('property', 'McdFit.coverage', None,
     "Coverage ``h``."),
    ('property', 'McdFit.objective', None,
     "The MCD objective: ``log det`` of the raw subset covariance."),
    ('property', 'McdFit.breakdown_point', None,
     "Breakdown point ``(n − h + 1)/n``."),
    ('property', 'TylerFit.location', None,
     "The robust centre ``μ̂``."),
    ('property', 'TylerFit.shape', None,
     "The unit-determinant shape matrix ``V̂`` (``det V̂ = 1``)."),
    ('property', 'TylerFit.distances', None,
     "Robust distances from the shape (good for ranking, not χ²-calibrated)."),
]


def _lookup(m, dotted):
    owner = m
    if not dotted:
        return owner
    *path, last = dotted.split(".")
    for part in path:
        owner = getattr(owner, part)
    return owner.__dict__[last] if isinstance(owner, type) else getattr(owner, last)


@pytest.mark.parametrize("kind, name, signature, doc", TEXTS, ids=[f"{c[0]} {c[1]}" for c in TEXTS])
def test_interface_text(m, kind, name, signature, doc):
    target = _lookup(m, name)
    assert target.__doc__ == doc
    if kind == "class":
        shown = signature if sys.version_info >= (3, 10) else None
        assert target.__text_signature__ == shown
    elif kind in ("function", "method"):
        assert target.__text_signature__ == signature
    elif kind == "property":
        assert signature is None
        instance = INSTANCES[name.split(".")[0]](m)
        assert target.__set__ is not None  # a data descriptor that refuses assignment
        with pytest.raises(AttributeError):
            target.__set__(instance, 1.0)
        with pytest.raises(AttributeError):
            target.__delete__(instance)


def test_everything_registered_has_its_text(m):
    # New classes, functions, methods and properties join the table as they are registered.
    listed = {name for _, name, _, _ in TEXTS}
    expected = [f"datasets.{name}" for name in m.datasets.__all__]
    for name in m.__all__:
        value = getattr(m, name)
        if callable(value):
            expected.append(name)
        if isinstance(value, type) and value.__module__ == "tolvane_py":
            expected += [f"{name}.{member}" for member in value.__dict__ if not member.startswith("__")]
    assert [name for name in expected if name not in listed] == []


def test_method_tables_in_order(m):
    members = [name for name in m.Loss.__dict__ if not name.startswith("__")]
    assert members[:7] == ["rho", "psi", "weight", "psi_prime", "gaussian_efficiency",
                           "asymptotic_variance", "influence"]
    assert sorted(members[7:]) == ["is_redescending", "name", "rho_sup", "tuning"]
