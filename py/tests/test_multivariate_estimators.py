"""The estimator classes Mcd, Ogk, MScatter and Tyler: their constructors
(conversion order, None, defaults, refusals, no range checks), the settings
fit fills in (the MCD's default seed and reweighting quantile, OGK's quantile,
Tyler's centre) and the errors fit reports."""

import math

import numpy as np
import pytest

MCD_SEED = 298671853
X_ARRAY = "ndarray[float64, 2-D]"


@pytest.fixture(scope="module")
def stackloss(m):
    x, y = m.datasets.stackloss()
    return np.column_stack([x, y])


@pytest.fixture(scope="module")
def gaussian():
    # 200 rows: enough that some rows fall between the 0.9 and the 0.975 cut-offs.
    rng = np.random.default_rng(11)
    return rng.multivariate_normal([1.0, -2.0], [[2.0, 0.8], [0.8, 1.0]], size=200)


FIELDS = {
    "McdFit": ["location", "scatter", "distances", "weights", "raw_location", "raw_scatter", "support",
               "coverage", "objective", "breakdown_point"],
    "ScatterFit": ["location", "scatter", "distances", "weights"],
    "TylerFit": ["location", "shape", "distances"],
}


def same(a, b):
    """Two fits of one class hold identical results."""
    assert type(a) is type(b)
    return all(np.array_equal(getattr(a, f), getattr(b, f)) for f in FIELDS[type(a).__name__])


def raises(error, message, call, *args, **kwargs):
    with pytest.raises(error) as info:
        call(*args, **kwargs)
    assert type(info.value) is error
    assert str(info.value) == message
    return info.value


# ---- defaults and None ------------------------------------------------------------

DEFAULTS = [
    ("Mcd",
     lambda m: m.Mcd(),
     lambda m: m.Mcd(coverage=None, n_subsamples=500, reweight=True, seed=MCD_SEED, tol=1e-8, max_iter=100),
     lambda m: m.Mcd(coverage=None, seed=None)),
    ("Ogk",
     lambda m: m.Ogk(),
     lambda m: m.Ogk(m.qn(2.2219, True), n_iter=2, reweight=True),
     lambda m: m.Ogk(None)),
    ("MScatter",
     lambda m: m.MScatter(),
     lambda m: m.MScatter(m.huber(1.345), tol=1e-8, max_iter=100),
     lambda m: m.MScatter(loss=None)),
    ("Tyler",
     lambda m: m.Tyler(),
     lambda m: m.Tyler(tol=1e-8, max_iter=100),
     lambda m: m.Tyler(location=None)),
]


@pytest.mark.parametrize("default, explicit, with_none", [c[1:] for c in DEFAULTS], ids=[c[0] for c in DEFAULTS])
def test_defaults_equal_their_explicit_values_and_none(m, stackloss, default, explicit, with_none):
    fit = default(m).fit(stackloss)
    assert same(fit, explicit(m).fit(stackloss))
    assert same(fit, with_none(m).fit(stackloss))


def test_mcd_default_seed_and_reproducibility(m):
    # One start refined once: the seed alone decides the subset.
    x = np.random.default_rng(3).normal(size=(40, 3))
    estimator = m.Mcd(n_subsamples=1, max_iter=1)
    fit = estimator.fit(x)
    assert same(fit, estimator.fit(x))  # fit leaves the estimator unchanged
    assert same(fit, m.Mcd(n_subsamples=1, max_iter=1, seed=MCD_SEED).fit(x))
    other = m.Mcd(n_subsamples=1, max_iter=1, seed=MCD_SEED + 1)
    assert not same(fit, other.fit(x))
    assert same(other.fit(x), other.fit(x))


def test_mcd_extreme_seeds(m, stackloss):
    top = m.Mcd(seed=2**64 - 1, n_subsamples=20)
    assert same(top.fit(stackloss), top.fit(stackloss))
    for seed in (-1, 2**64):
        with pytest.raises(OverflowError) as info:
            m.Mcd(seed=seed)
        assert type(info.value) is OverflowError
        assert not str(info.value).startswith("argument")


def test_no_range_checks_at_construction(m, stackloss):
    # Every value that converts is stored; the library judges it at fit.
    mcd = m.Mcd(coverage=0.4)
    raises(m.RobustError, "invalid tuning constant: 0.4", mcd.fit, stackloss)
    for coverage, text in [(0.5, "0.5"), (1.5, "1.5"), (math.nan, "NaN"), (-math.inf, "-inf")]:
        raises(m.RobustError, f"invalid tuning constant: {text}", m.Mcd(coverage=coverage).fit, stackloss)
    # n_iter 0 counts as one pass.
    assert same(m.Ogk(n_iter=0).fit(stackloss), m.Ogk(n_iter=1).fit(stackloss))
    m.MScatter(tol=-1.0, max_iter=0), m.Tyler(tol=math.nan), m.Mcd(n_subsamples=0, tol=-5)


NONE_REFUSED = [
    ("Mcd", "n_subsamples", "'NoneType' object cannot be interpreted as an integer"),
    ("Mcd", "reweight", "'NoneType' object cannot be converted to 'PyBool'"),
    ("Mcd", "tol", "must be real number, not NoneType"),
    ("Mcd", "max_iter", "'NoneType' object cannot be interpreted as an integer"),
    ("Ogk", "n_iter", "'NoneType' object cannot be interpreted as an integer"),
    ("Ogk", "reweight", "'NoneType' object cannot be converted to 'PyBool'"),
    ("MScatter", "tol", "must be real number, not NoneType"),
    ("MScatter", "max_iter", "'NoneType' object cannot be interpreted as an integer"),
    ("Tyler", "tol", "must be real number, not NoneType"),
    ("Tyler", "max_iter", "'NoneType' object cannot be interpreted as an integer"),
]


@pytest.mark.parametrize("cls, parameter, text", NONE_REFUSED, ids=[f"{c}.{p}" for c, p, _ in NONE_REFUSED])
def test_none_is_refused_where_it_means_nothing(m, cls, parameter, text):
    error = raises(TypeError, f"argument '{parameter}': {text}", getattr(m, cls), **{parameter: None})
    assert error.__cause__ is None


# ---- conversions and their order -------------------------------------------------------

CONVERSION_ERRORS = [
    # The first failing parameter in signature order is reported.
    ("coverage before n_subsamples", lambda m: m.Mcd(coverage="x", n_subsamples=-1),
     TypeError, "argument 'coverage': must be real number, not str"),
    ("n_subsamples before seed", lambda m: m.Mcd(seed="x", n_subsamples=-1), OverflowError, None),
    ("seed as a float", lambda m: m.Mcd(seed=1.0),
     TypeError, "argument 'seed': 'float' object cannot be interpreted as an integer"),
    ("reweight as 1", lambda m: m.Mcd(reweight=1),
     TypeError, "argument 'reweight': 'int' object cannot be converted to 'PyBool'"),
    ("max_iter as 2.0", lambda m: m.Mcd(max_iter=2.0),
     TypeError, "argument 'max_iter': 'float' object cannot be interpreted as an integer"),
    # A scale or loss is resolved after every other parameter, without a prefix.
    ("Ogk n_iter before scale", lambda m: m.Ogk("nope", n_iter=-1), OverflowError, None),
    ("Ogk reweight before scale", lambda m: m.Ogk(3, reweight=0),
     TypeError, "argument 'reweight': 'int' object cannot be converted to 'PyBool'"),
    ("Ogk unknown scale", lambda m: m.Ogk("Q N"), ValueError, 'unknown scale name "q n"'),
    ("Ogk scale of another type", lambda m: m.Ogk(m.huber()),
     TypeError, "expected a ScaleEstimator, a scale-name string, or None"),
    ("MScatter max_iter before loss", lambda m: m.MScatter("nope", max_iter=1.5),
     TypeError, "argument 'max_iter': 'float' object cannot be interpreted as an integer"),
    ("MScatter unknown loss", lambda m: m.MScatter(" huber"), ValueError, 'unknown loss name " huber"'),
    ("MScatter loss of another type", lambda m: m.MScatter(m.mad()),
     TypeError, "expected a Loss, a loss-name string, or None"),
    ("Tyler location before tol", lambda m: m.Tyler(location="abc", tol="x"), TypeError, None),
    ("Tyler location element", lambda m: m.Tyler(location=[1.0, "a"]),
     TypeError, "argument 'location': must be real number, not str"),
    ("Tyler location a set", lambda m: m.Tyler(location={1.0}),
     TypeError, "argument 'location': 'set' object cannot be converted to 'Sequence'"),
]


@pytest.mark.parametrize("call, error, message", [c[1:] for c in CONVERSION_ERRORS],
                         ids=[c[0] for c in CONVERSION_ERRORS])
def test_conversion_errors(m, call, error, message):
    with pytest.raises(error) as info:
        call(m)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message
    if error is OverflowError:
        assert not str(info.value).startswith("argument")


@pytest.mark.parametrize("location", ["abc", type("Text", (str,), {})("1.0")], ids=["str", "str subclass"])
def test_tyler_refuses_a_string_location(m, location):
    with pytest.raises(TypeError) as info:
        m.Tyler(location=location)
    assert str(info.value).startswith("argument 'location': ")


def test_flags_accept_numpy_booleans(m, stackloss):
    assert same(m.Mcd(reweight=np.bool_(False)).fit(stackloss), m.Mcd(reweight=False).fit(stackloss))
    assert same(m.Ogk(reweight=np.bool_(True)).fit(stackloss), m.Ogk().fit(stackloss))


def test_counts_and_floats_accept_index_and_float_objects(m, stackloss):
    class Index:
        def __index__(self):
            return 20

    assert same(m.Mcd(n_subsamples=Index(), seed=np.uint64(5)).fit(stackloss),
                m.Mcd(n_subsamples=20, seed=5).fit(stackloss))
    assert same(m.Mcd(coverage=1).fit(stackloss), m.Mcd(coverage=1.0).fit(stackloss))
    assert same(m.MScatter(tol=np.float64(1e-8), max_iter=np.int64(100)).fit(stackloss),
                m.MScatter().fit(stackloss))


PARSING = [
    (lambda m: m.Mcd(0.75), "Mcd.__new__() takes 0 positional arguments but 1 was given"),
    (lambda m: m.Tyler([1.0]), "Tyler.__new__() takes 0 positional arguments but 1 was given"),
    (lambda m: m.Ogk("qn", 2), "Ogk.__new__() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda m: m.MScatter("huber", loss="huber"), "MScatter.__new__() got multiple values for argument 'loss'"),
    (lambda m: m.MScatter(los=None), "MScatter.__new__() got an unexpected keyword argument 'los'"),
    (lambda m: m.Mcd().fit(), "Mcd.fit() missing 1 required positional argument: 'x'"),
    (lambda m: m.Ogk().fit(np.eye(3), np.eye(3)), "Ogk.fit() takes 1 positional arguments but 2 were given"),
    (lambda m: m.Tyler().fit(np.eye(3), x=np.eye(3)), "Tyler.fit() got multiple values for argument 'x'"),
    (lambda m: m.MScatter().fit(data=np.eye(3)), "MScatter.fit() got an unexpected keyword argument 'data'"),
]


@pytest.mark.parametrize("call, message", PARSING, ids=[p[1] for p in PARSING])
def test_argument_parsing(m, call, message):
    raises(TypeError, message, call, m)


# ---- the settings fit fills in --------------------------------------------------------

def test_mcd_reweights_at_0975(m, gaussian):
    x = gaussian
    fit = m.Mcd().fit(x)
    raw = m.mahalanobis_distances(x, fit.raw_location, fit.raw_scatter)
    cut_975 = m.distance_cutoff(2, 0.975) ** 2
    kept = raw * raw <= cut_975
    assert np.min(np.abs(raw * raw - cut_975)) > 1e-9  # no row sits on the cut-off
    assert np.array_equal(fit.weights, kept.astype(float))
    # The data tell 0.975 from 0.9 (OGK's quantile).
    assert np.any(kept & (raw * raw > m.distance_cutoff(2, 0.9) ** 2))
    np.testing.assert_allclose(fit.location, x[kept].mean(axis=0), rtol=1e-13)
    assert np.array_equal(fit.distances, m.mahalanobis_distances(x, fit.location, fit.scatter))


def test_ogk_reweights_at_09_rescaled_by_the_median(m, gaussian):
    x = gaussian
    raw = m.Ogk(reweight=False).fit(x)
    assert np.array_equal(raw.weights, np.ones(len(x)))
    squared = raw.distances ** 2
    cut = np.median(squared) * m.distance_cutoff(2, 0.9) ** 2 / m.distance_cutoff(2, 0.5) ** 2
    assert np.min(np.abs(squared - cut)) > 1e-9 * cut
    kept = squared <= cut
    fit = m.Ogk().fit(x)
    assert np.array_equal(fit.weights, kept.astype(float))
    # The data tell 0.9 from 0.975 (the MCD's quantile).
    assert np.any(~kept & (squared <= cut * m.distance_cutoff(2, 0.975) ** 2 / m.distance_cutoff(2, 0.9) ** 2))
    np.testing.assert_allclose(fit.location, x[kept].mean(axis=0), rtol=1e-13)


def test_mcd_settings_reach_the_fit(m, stackloss):
    x = stackloss
    n = len(x)
    plain = m.Mcd(reweight=False).fit(x)
    assert np.array_equal(plain.weights, np.ones(n))
    assert np.array_equal(plain.location, plain.raw_location)
    assert np.array_equal(plain.scatter, plain.raw_scatter)
    full = m.Mcd(coverage=1.0).fit(x)
    assert full.support == list(range(n)) and full.coverage == n
    assert full.breakdown_point == 1 / n
    # Default h = (n + p + 1) div 2 = 13 for 21 rows in 4 variables.
    assert m.Mcd().fit(x).coverage == 13
    assert m.Mcd(coverage=0.75).fit(x).coverage == 15
    # tol is carried but unused; max_iter 0 counts as 1.
    assert same(m.Mcd(tol=0.5).fit(x), m.Mcd().fit(x))
    assert same(m.Mcd(max_iter=0).fit(x), m.Mcd(max_iter=1).fit(x))
    raises(m.RobustError, "subsampling failed to produce a valid subset", m.Mcd(n_subsamples=0).fit, x)


def test_scale_and_loss_choices_reach_the_fit(m, stackloss):
    x = stackloss
    default_ogk = m.Ogk().fit(x)
    assert same(default_ogk, m.Ogk("QN").fit(x))
    assert same(m.Ogk("mad").fit(x), m.Ogk(m.mad()).fit(x))
    assert not same(default_ogk, m.Ogk("mad").fit(x))
    assert same(m.MScatter("HUBER").fit(x), m.MScatter().fit(x))
    assert same(m.MScatter("cauchy").fit(x), m.MScatter(m.cauchy()).fit(x))
    assert not same(m.MScatter(m.huber(3.0)).fit(x), m.MScatter().fit(x))
    # The least-squares loss weighs every row alike: the mean is the location.
    ls = m.MScatter("ols").fit(x)
    assert np.array_equal(ls.weights, np.ones(len(x)))
    np.testing.assert_allclose(ls.location, x.mean(axis=0), rtol=1e-13)


def test_tyler_centre(m, stackloss):
    x = stackloss
    assert np.array_equal(m.Tyler().fit(x).location, np.median(x, axis=0))
    centre = [60.0, 21.0, 87.0, 15.0]
    given = m.Tyler(location=centre)
    fit = given.fit(x)
    assert fit.location.tolist() == centre
    assert not same(fit, m.Tyler().fit(x))
    for same_centre in (tuple(centre), np.array(centre), [60, 21, 87, 15]):
        assert same(m.Tyler(location=same_centre).fit(x), fit)
    # The constructor copied the sequence: later changes to it do not count.
    centre[0] = 0.0
    assert same(given.fit(x), fit)
    assert abs(np.linalg.det(fit.shape) - 1.0) < 1e-10


def test_tol_and_max_iter_reach_the_iterations(m, stackloss):
    x = stackloss
    for cls in (m.MScatter, m.Tyler):
        raises(m.RobustError, "solver did not converge within 0 iterations", cls(max_iter=0).fit, x)
        raises(m.RobustError, "solver did not converge within 7 iterations", cls(tol=-1.0, max_iter=7).fit, x)
        assert not same(cls(tol=1e-2).fit(x), cls().fit(x))


# ---- fit ------------------------------------------------------------------------------

FIT_ERRORS = [
    ("Mcd three rows", lambda m: m.Mcd(), np.ones((3, 2)), "insufficient data: needed 4, got 3"),
    ("Mcd no columns", lambda m: m.Mcd(), np.ones((5, 0)), "design matrix is singular or rank-deficient"),
    ("Mcd constant column", lambda m: m.Mcd(),
     np.column_stack([np.arange(8.0), np.zeros(8)]), "subsampling failed to produce a valid subset"),
    ("Ogk n = p", lambda m: m.Ogk(), np.eye(3), "insufficient data: needed 4, got 3"),
    ("Ogk identical columns", lambda m: m.Ogk(), np.column_stack([np.arange(8.0)] * 2),
     "scale estimate is zero or non-finite (degenerate data)"),
    ("MScatter no columns", lambda m: m.MScatter(), np.ones((5, 0)), "design matrix is singular or rank-deficient"),
    ("Tyler short location", lambda m: m.Tyler(location=[0.0, 0.0]),
     np.random.default_rng(1).normal(size=(4, 3)), "dimension mismatch: expected length 3, got 2"),
    ("Tyler at its centre", lambda m: m.Tyler(location=[0.0, 0.0]), np.full((6, 2), 1e-7),
     "insufficient data: needed 3, got 0"),
]


@pytest.mark.parametrize("make, x, message", [c[1:] for c in FIT_ERRORS], ids=[c[0] for c in FIT_ERRORS])
def test_fit_errors(m, make, x, message):
    estimator = make(m)
    error = raises(m.RobustError, message, estimator.fit, x)
    assert error.args == (message,) and isinstance(error, ValueError)


@pytest.mark.parametrize("cls", ["Mcd", "Ogk", "MScatter", "Tyler"])
def test_fit_refuses_anything_but_a_2d_float64_array(m, stackloss, cls):
    estimator = getattr(m, cls)()
    for x, qualname in [(stackloss[:, 0], "ndarray"), (stackloss.astype(np.int64), "ndarray"),
                        (stackloss.tolist(), "list"), (stackloss.astype(np.float32), "ndarray"),
                        (stackloss.astype(">f8"), "ndarray"), (None, "NoneType")]:
        error = raises(TypeError, f"argument 'x': '{qualname}' object cannot be converted to '{X_ARRAY}'",
                       estimator.fit, x)
        assert error.__cause__ is None
    # Fortran order, a non-contiguous view and a subclass are read alike.
    fit = estimator.fit(stackloss)
    assert same(fit, estimator.fit(np.asfortranarray(stackloss)))
    assert same(fit, estimator.fit(np.repeat(stackloss, 2, axis=1)[:, ::2]))
    assert same(fit, estimator.fit(x=stackloss.view(type("Sub", (np.ndarray,), {}))))


def test_fit_leaves_its_input_alone(m, stackloss):
    x = stackloss.copy()
    x.flags.writeable = False  # a read-only array is fine
    for estimator in (m.Mcd(), m.Ogk(), m.MScatter(), m.Tyler()):
        estimator.fit(x)
    assert np.array_equal(x, stackloss)

