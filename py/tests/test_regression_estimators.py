"""The estimator classes MEstimator, SEstimator, MMEstimator and Lts: their
constructors (conversion order, None, defaults, refusals, no range checks),
the settings fit fills in (default seeds, the S-estimator's δ, the MM
estimator's fixed S stage) and the library errors fit reports."""

import math
import operator

import numpy as np
import pytest

S_SEED = 4200029933
LTS_SEED = 24469229
TUKEY_S = 1.547


@pytest.fixture(scope="module")
def stackloss(m):
    x, y = m.datasets.stackloss()
    return np.column_stack([np.ones(len(y)), x]), y


def _same(a, b):
    """Two fits (RegressionFit or LtsFit) hold identical results."""
    fields = ["coefficients", "residuals", "scale", "breakdown_point"]
    fields += ["weights"] if hasattr(a, "weights") else ["subset", "objective", "coverage"]
    return all(np.array_equal(getattr(a, f), getattr(b, f)) for f in fields)


def _interpreter_message(call, *args):
    with pytest.raises(TypeError) as info:
        call(*args)
    return str(info.value)


# ---- defaults and None ------------------------------------------------------------

DEFAULTS = [
    ("MEstimator",
     lambda m: m.MEstimator(),
     lambda m: m.MEstimator(m.huber(1.345), m.mad(1.482602218505602), tol=1e-8, max_iter=100),
     lambda m: m.MEstimator(None, None)),
    ("SEstimator",
     lambda m: m.SEstimator(),
     lambda m: m.SEstimator(m.tukey(TUKEY_S), delta=m.tukey(TUKEY_S).rho_sup * 0.5, n_subsamples=500,
                            seed=S_SEED, tol=1e-8, max_iter=100),
     lambda m: m.SEstimator(None, delta=None, seed=None)),
    ("MMEstimator",
     lambda m: m.MMEstimator(),
     lambda m: m.MMEstimator(m.tukey(TUKEY_S), m.tukey(4.685), n_subsamples=500, seed=S_SEED, tol=1e-8,
                             max_iter=100),
     lambda m: m.MMEstimator(None, None, seed=None)),
    ("Lts",
     lambda m: m.Lts(),
     lambda m: m.Lts(n_subsamples=500, seed=LTS_SEED, tol=1e-8, max_iter=100),
     lambda m: m.Lts(coverage=None, seed=None)),
]


@pytest.mark.parametrize("default, explicit, with_none", [c[1:] for c in DEFAULTS], ids=[c[0] for c in DEFAULTS])
def test_defaults_equal_their_explicit_values_and_none(m, stackloss, default, explicit, with_none):
    x, y = stackloss
    fit = default(m).fit(x, y)
    assert _same(fit, explicit(m).fit(x, y))
    assert _same(fit, with_none(m).fit(x, y))


@pytest.mark.parametrize("make, default_seed", [
    (lambda m, **kw: m.SEstimator(n_subsamples=3, **kw), S_SEED),
    (lambda m, **kw: m.MMEstimator(n_subsamples=3, **kw), S_SEED),
    (lambda m, **kw: m.Lts(n_subsamples=3, **kw), LTS_SEED),
], ids=["SEstimator", "MMEstimator", "Lts"])
def test_default_seed_and_reproducibility(m, stackloss, make, default_seed):
    # With only three starts the seed decides the fit, so a wrong default shows.
    x, y = stackloss
    estimator = make(m)
    fit = estimator.fit(x, y)
    assert _same(fit, estimator.fit(x, y))  # fit leaves the estimator unchanged
    assert _same(fit, make(m, seed=default_seed).fit(x, y))
    assert not _same(fit, make(m, seed=default_seed + 1).fit(x, y))


def test_default_losses(m, stackloss):
    x, y = stackloss
    cases = [
        (m.MEstimator(), m.huber(1.345)),
        (m.SEstimator(), m.tukey(TUKEY_S)),
        (m.MMEstimator(), m.tukey(4.685)),
        # A name always means the table's constants, not the caller's default.
        (m.SEstimator("tukey"), m.tukey(4.685)),
        (m.MMEstimator(m_loss="welsch"), m.welsch()),
    ]
    for estimator, loss in cases:
        fit = estimator.fit(x, y)
        assert fit.gaussian_efficiency() == loss.gaussian_efficiency()
        assert fit.asymptotic_variance() == loss.asymptotic_variance()
    assert m.tukey(TUKEY_S).gaussian_efficiency() != m.tukey(4.685).gaussian_efficiency()


def test_s_estimator_delta(m, stackloss):
    x, y = stackloss
    sup = m.tukey(TUKEY_S).rho_sup
    assert m.SEstimator().fit(x, y).breakdown_point == 0.5
    assert m.SEstimator(delta=sup / 4).fit(x, y).breakdown_point == 0.25
    # The default δ follows the loss given, here the Hampel loss's.
    hampel_default = m.SEstimator("hampel").fit(x, y)
    assert _same(hampel_default, m.SEstimator("hampel", delta=m.hampel().rho_sup * 0.5).fit(x, y))
    assert hampel_default.breakdown_point == 0.5


def test_mm_s_stage_settings_are_fixed(m, stackloss):
    x, y = stackloss
    default = m.MMEstimator().fit(x, y)
    loose = m.MMEstimator(tol=1e-3, max_iter=5).fit(x, y)
    # The S stage ignores the caller's tol and max_iter ...
    assert loose.scale == default.scale
    assert loose.breakdown_point == default.breakdown_point == 0.5
    # ... which would have shown: an S fit with them finds another scale.
    assert m.SEstimator(tol=1e-3, max_iter=5).fit(x, y).scale != default.scale
    assert default.scale == m.SEstimator().fit(x, y).scale


@pytest.mark.parametrize("settings", [
    {"n_subsamples": 3},
    {"n_subsamples": 3, "seed": 1},
    {"n_subsamples": 3, "seed": 2},
    {"n_subsamples": 20, "seed": 7},
])
def test_mm_n_subsamples_and_seed_reach_the_s_stage(m, stackloss, settings):
    x, y = stackloss
    mm = m.MMEstimator(**settings).fit(x, y)
    s = m.SEstimator(**settings).fit(x, y)
    assert mm.scale == s.scale
    assert mm.breakdown_point == s.breakdown_point


def test_mm_settings_change_the_s_stage(m, stackloss):
    # The cases above are not all the default fit in disguise.
    x, y = stackloss
    default_scale = m.MMEstimator().fit(x, y).scale
    scales = {m.MMEstimator(n_subsamples=3, seed=seed).fit(x, y).scale for seed in (1, 2, S_SEED, S_SEED + 1)}
    assert len(scales - {default_scale}) >= 1


# ---- library errors at fit ---------------------------------------------------------

UNBOUNDED = "loss has unbounded ρ (rho_sup is None); it cannot define an S-scale"
SUBSAMPLE_FAILED = "subsampling failed to produce a valid subset"

FIT_ERRORS = [
    ("S huber", lambda m: m.SEstimator("huber"), UNBOUNDED),
    ("S huber with delta", lambda m: m.SEstimator("huber", delta=1.0), UNBOUNDED),
    ("S least squares", lambda m: m.SEstimator(m.least_squares(), delta=0.0), UNBOUNDED),
    ("S cauchy", lambda m: m.SEstimator(m.cauchy()), UNBOUNDED),
    ("MM huber S stage", lambda m: m.MMEstimator("huber"), UNBOUNDED),
    ("S delta 0", lambda m: m.SEstimator(delta=0.0), "invalid tuning constant: 0"),
    ("S delta -0", lambda m: m.SEstimator(delta=-0.0), "invalid tuning constant: -0"),
    ("S delta negative", lambda m: m.SEstimator(delta=-1), "invalid tuning constant: -1"),
    ("S delta NaN", lambda m: m.SEstimator(delta=math.nan), "invalid tuning constant: NaN"),
    ("S delta inf", lambda m: m.SEstimator(delta=math.inf), "invalid tuning constant: inf"),
    ("S delta at sup", lambda m: m.SEstimator(delta=m.tukey(TUKEY_S).rho_sup),
     "invalid tuning constant: 0.39886816666666663"),
    ("S no subsamples", lambda m: m.SEstimator(n_subsamples=0), SUBSAMPLE_FAILED),
    ("S max_iter 0", lambda m: m.SEstimator(max_iter=0), SUBSAMPLE_FAILED),
    ("MM max_iter 0", lambda m: m.MMEstimator(max_iter=0), "solver did not converge within 0 iterations"),
    ("MM max_iter 1", lambda m: m.MMEstimator(max_iter=1), "solver did not converge within 1 iterations"),
    ("MM no subsamples", lambda m: m.MMEstimator(n_subsamples=0, max_iter=0), SUBSAMPLE_FAILED),
    ("M max_iter 0", lambda m: m.MEstimator(max_iter=0), "solver did not converge within 0 iterations"),
    ("M negative tol", lambda m: m.MEstimator(tol=-1.0, max_iter=3), "solver did not converge within 3 iterations"),
    ("Lts coverage 1.5", lambda m: m.Lts(coverage=1.5), "invalid tuning constant: 1.5"),
    ("Lts coverage 0", lambda m: m.Lts(coverage=0), "invalid tuning constant: 0"),
    ("Lts coverage NaN", lambda m: m.Lts(coverage=math.nan), "invalid tuning constant: NaN"),
    ("Lts no subsamples", lambda m: m.Lts(n_subsamples=0), SUBSAMPLE_FAILED),
]


@pytest.mark.parametrize("make, message", [c[1:] for c in FIT_ERRORS], ids=[c[0] for c in FIT_ERRORS])
def test_fit_errors(m, stackloss, make, message):
    x, y = stackloss
    estimator = make(m)  # constructing checks no range
    with pytest.raises(m.RobustError) as info:
        estimator.fit(x, y)
    assert info.value.args == (message,)


SHAPE_ERRORS = [
    ("y too short", lambda x, y: (x, y[:20]), "dimension mismatch: expected length 21, got 20"),
    ("too few rows", lambda x, y: (np.ascontiguousarray(x[:2, :3]), y[:2]), "insufficient data: needed 3, got 2"),
    ("no columns", lambda x, y: (x[:, :0], y), "design matrix is singular or rank-deficient"),
]


@pytest.mark.parametrize("estimator", ["MEstimator", "SEstimator", "MMEstimator", "Lts"])
@pytest.mark.parametrize("shape, message", [c[1:] for c in SHAPE_ERRORS], ids=[c[0] for c in SHAPE_ERRORS])
def test_shape_errors(m, stackloss, estimator, shape, message):
    x, y = shape(*stackloss)
    with pytest.raises(m.RobustError) as info:
        getattr(m, estimator)().fit(x, y)
    assert str(info.value) == message


def test_lts_coverage_sets_h(m, stackloss):
    x, y = stackloss
    assert m.Lts().fit(x, y).coverage == 13  # ⌈(21 + 4)/2⌉
    assert m.Lts(coverage=1.0).fit(x, y).coverage == 21
    assert m.Lts(coverage=1e-300).fit(x, y).coverage == 4


# ---- constructor conversions -------------------------------------------------------

CONSTRUCTORS = ["MEstimator", "SEstimator", "MMEstimator", "Lts"]
COUNTS = {
    "MEstimator": ["max_iter"],
    "SEstimator": ["n_subsamples", "max_iter"],
    "MMEstimator": ["n_subsamples", "max_iter"],
    "Lts": ["n_subsamples", "max_iter"],
}
NONE_REFUSED = [(cls, p) for cls in CONSTRUCTORS for p in COUNTS[cls] + ["tol"]]
SEEDED = ["SEstimator", "MMEstimator", "Lts"]


@pytest.mark.parametrize("cls, parameter", NONE_REFUSED, ids=[f"{c}.{p}" for c, p in NONE_REFUSED])
def test_none_is_refused_where_it_is_no_default(m, cls, parameter):
    with pytest.raises(TypeError) as info:
        getattr(m, cls)(**{parameter: None})
    assert type(info.value) is TypeError
    reference = operator.index if parameter != "tol" else math.fabs
    assert str(info.value) == f"argument '{parameter}': " + _interpreter_message(reference, None)


COUNT_PARAMS = [(cls, p) for cls in CONSTRUCTORS for p in COUNTS[cls]] + [(cls, "seed") for cls in SEEDED]


@pytest.mark.parametrize("cls, parameter", COUNT_PARAMS, ids=[f"{c}.{p}" for c, p in COUNT_PARAMS])
def test_count_and_seed_conversions(m, cls, parameter):
    make = getattr(m, cls)
    for value in (-1, 2**64):
        with pytest.raises(OverflowError) as info:
            make(**{parameter: value})
        assert type(info.value) is OverflowError
        assert not str(info.value).startswith("argument")
    with pytest.raises(TypeError) as info:
        make(**{parameter: 2.0})
    assert str(info.value) == f"argument '{parameter}': " + _interpreter_message(operator.index, 2.0)
    assert info.value.__cause__ is None
    for value in (2**64 - 1, 0, np.uint64(7), True):
        assert type(make(**{parameter: value})) is make


def test_largest_seed_fits(m, stackloss):
    x, y = stackloss
    largest = m.SEstimator(n_subsamples=3, seed=2**64 - 1).fit(x, y)
    assert largest.breakdown_point == 0.5
    assert not _same(largest, m.SEstimator(n_subsamples=3, seed=2**64 - 2).fit(x, y))
    assert m.Lts(n_subsamples=3, seed=2**64 - 1).fit(x, y).coverage == 13


@pytest.mark.parametrize("call, error, message", [
    # Every other parameter converts before a loss or scale is resolved.
    (lambda m: m.MEstimator(5, tol="x"), TypeError, "argument 'tol': "),
    (lambda m: m.MEstimator(5, 5, max_iter=-1), OverflowError, ""),
    (lambda m: m.SEstimator(5, seed=-1), OverflowError, ""),
    (lambda m: m.MMEstimator(5, 5, tol="x"), TypeError, "argument 'tol': "),
    # Then in signature order.
    (lambda m: m.SEstimator(delta="x", n_subsamples=-1), TypeError, "argument 'delta': "),
    (lambda m: m.SEstimator(n_subsamples=1.0, seed=-1), TypeError, "argument 'n_subsamples': "),
    (lambda m: m.MMEstimator(n_subsamples=1.0, tol="x"), TypeError, "argument 'n_subsamples': "),
    (lambda m: m.Lts(coverage="x", seed=-1), TypeError, "argument 'coverage': "),
    (lambda m: m.Lts(seed=1.0, tol="x"), TypeError, "argument 'seed': "),
    (lambda m: m.Lts(tol="x", max_iter=1.0), TypeError, "argument 'tol': "),
    # Losses: loss before scale, s_loss before m_loss; no parameter prefix.
    (lambda m: m.MEstimator("nope", 5), ValueError, 'unknown loss name "nope"'),
    (lambda m: m.MEstimator(None, 5), TypeError, "expected a ScaleEstimator, a scale-name string, or None"),
    (lambda m: m.MEstimator(m.mad()), TypeError, "expected a Loss, a loss-name string, or None"),
    (lambda m: m.MEstimator(scale=m.huber()), TypeError,
     "expected a ScaleEstimator, a scale-name string, or None"),
    (lambda m: m.MMEstimator(5, "nope"), TypeError, "expected a Loss, a loss-name string, or None"),
    (lambda m: m.MMEstimator("tukey", "Nope"), ValueError, 'unknown loss name "nope"'),
    (lambda m: m.SEstimator(loss=5), TypeError, "expected a Loss, a loss-name string, or None"),
])
def test_constructor_conversion_order(m, call, error, message):
    with pytest.raises(error) as info:
        call(m)
    assert type(info.value) is error
    assert str(info.value).startswith(message)
    if not message.startswith("argument"):
        assert message == "" or str(info.value) == message


def test_constructors_check_no_ranges(m):
    for make in (
        lambda: m.MEstimator(tol=math.nan, max_iter=0),
        lambda: m.SEstimator(delta=-5.0, n_subsamples=0, tol=-1.0, max_iter=0),
        lambda: m.MMEstimator(m.least_squares(), m.l1(), n_subsamples=0, tol=math.inf),
        lambda: m.Lts(coverage=7.0, n_subsamples=0, tol=-1.0),
    ):
        make()


@pytest.mark.parametrize("call, message", [
    (lambda m: m.MEstimator(j=1), "MEstimator.__new__() got an unexpected keyword argument 'j'"),
    (lambda m: m.MEstimator(1, 2, 3), "MEstimator.__new__() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda m: m.SEstimator("tukey", 0.5),
     "SEstimator.__new__() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda m: m.SEstimator("tukey", loss="tukey"), "SEstimator.__new__() got multiple values for argument 'loss'"),
    (lambda m: m.MMEstimator("tukey", "tukey", 500),
     "MMEstimator.__new__() takes from 0 to 2 positional arguments but 3 were given"),
    (lambda m: m.Lts(0.5), "Lts.__new__() takes 0 positional arguments but 1 was given"),
    (lambda m: m.Lts(h=10), "Lts.__new__() got an unexpected keyword argument 'h'"),
    (lambda m: m.MEstimator().fit(), "MEstimator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda m: m.SEstimator().fit(), "SEstimator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda m: m.MMEstimator().fit(), "MMEstimator.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda m: m.Lts().fit(), "Lts.fit() missing 2 required positional arguments: 'x' and 'y'"),
    (lambda m: m.Lts().fit(np.ones((3, 1))), "Lts.fit() missing 1 required positional argument: 'y'"),
    (lambda m: m.Lts().fit(1, 2, 3), "Lts.fit() takes 2 positional arguments but 3 were given"),
    (lambda m: m.MEstimator().fit(np.ones((3, 1)), x=np.ones((3, 1))),
     "MEstimator.fit() got multiple values for argument 'x'"),
])
def test_parsing_texts(m, call, message):
    with pytest.raises(TypeError) as info:
        call(m)
    assert str(info.value) == message


def test_fit_takes_keywords(m, stackloss):
    x, y = stackloss
    assert _same(m.MEstimator().fit(y=y, x=x), m.MEstimator().fit(x, y))


# ---- classes ---------------------------------------------------------------------------

# Every estimator class of the module has the same shape: a constructor and fit.
ESTIMATOR_CLASSES = ["MEstimator", "SEstimator", "MMEstimator", "Lts", "Mcd", "Ogk", "MScatter", "Tyler"]


@pytest.mark.parametrize("name", ESTIMATOR_CLASSES)
def test_estimator_class(m, name):
    cls = getattr(m, name)
    assert cls.__module__ == "tolvane_py"
    assert cls.__name__ == cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    # Only __new__ and fit.
    assert [key for key in cls.__dict__ if not key.startswith("__")] == ["fit"]
    assert "__new__" in cls.__dict__ and "__repr__" not in cls.__dict__
    instance = cls()
    assert repr(instance).startswith(f"<tolvane_py.{name} object at ")
    for attribute in ("tol", "fit", "extra"):
        with pytest.raises(AttributeError):
            setattr(instance, attribute, 1.0)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
