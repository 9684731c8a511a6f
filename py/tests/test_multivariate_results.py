"""The result classes McdFit, ScatterFit and TylerFit: getters that copy on
every access, the cut-off and flagging methods, docstrings, class-level
behaviour, and use and release on any thread."""

import gc
import math
import sys
import threading

import numpy as np
import pytest

GIANTS = [10, 19, 29, 33]  # the giant stars, counted from 0


@pytest.fixture(scope="module")
def stars(m):
    x, y = m.datasets.stars_cyg()
    return np.column_stack([x, y])


@pytest.fixture(scope="module")
def fits(m, stars):
    return {
        "Mcd": m.Mcd().fit(stars),
        "Ogk": m.Ogk().fit(stars),
        "MScatter": m.MScatter().fit(stars),
        "Tyler": m.Tyler().fit(stars),
    }


# class, estimator, getter, shape (n rows, p columns: 47, 2)
ARRAY_GETTERS = [
    ("McdFit", "Mcd", "location", (2,)),
    ("McdFit", "Mcd", "scatter", (2, 2)),
    ("McdFit", "Mcd", "distances", (47,)),
    ("McdFit", "Mcd", "weights", (47,)),
    ("McdFit", "Mcd", "raw_location", (2,)),
    ("McdFit", "Mcd", "raw_scatter", (2, 2)),
    ("ScatterFit", "Ogk", "location", (2,)),
    ("ScatterFit", "Ogk", "scatter", (2, 2)),
    ("ScatterFit", "MScatter", "distances", (47,)),
    ("ScatterFit", "MScatter", "weights", (47,)),
    ("TylerFit", "Tyler", "location", (2,)),
    ("TylerFit", "Tyler", "shape", (2, 2)),
    ("TylerFit", "Tyler", "distances", (47,)),
]


@pytest.mark.parametrize("cls, estimator, getter, shape", ARRAY_GETTERS,
                         ids=[f"{c[1]}.{c[2]}" for c in ARRAY_GETTERS])
def test_array_getters_return_a_fresh_copy(m, fits, cls, estimator, getter, shape):
    fit = fits[estimator]
    assert type(fit).__name__ == cls
    first = getattr(fit, getter)
    assert type(first) is np.ndarray and first.dtype == np.float64 and first.shape == shape
    assert first.flags.writeable and first.flags.owndata
    kept = first.copy()
    first[...] = -7.0  # the caller may change its copy
    second = getattr(fit, getter)
    assert second is not first and np.array_equal(second, kept)
    assert not np.shares_memory(second, getattr(fit, getter))


def test_mcd_scalar_getters(m, stars, fits):
    fit = fits["Mcd"]
    n, p = stars.shape
    support = fit.support
    assert type(support) is list and all(type(i) is int for i in support)
    assert support == sorted(set(support)) and 0 <= support[0] and support[-1] < n
    assert fit.support is not support
    assert type(fit.coverage) is int and fit.coverage == len(support) == (n + p + 1) // 2
    assert type(fit.breakdown_point) is float and fit.breakdown_point == (n - fit.coverage + 1) / n
    assert type(fit.objective) is float
    # The getters read the fields they name: the raw estimate is the support's.
    rows = stars[support]
    np.testing.assert_allclose(fit.raw_location, rows.mean(axis=0), rtol=1e-12)
    assert fit.objective == pytest.approx(math.log(np.linalg.det(np.cov(rows, rowvar=False))), rel=1e-10)
    assert not np.array_equal(fit.raw_scatter, fit.scatter)
    assert np.array_equal(fit.weights, (fit.weights == 1.0).astype(float))
    assert all(fit.weights[i] == 0.0 for i in GIANTS)


def test_scatter_and_tyler_getters_read_their_fields(m, stars, fits):
    for name in ("Ogk", "MScatter"):
        fit = fits[name]
        assert np.array_equal(fit.distances, m.mahalanobis_distances(stars, fit.location, fit.scatter))
    tyler = fits["Tyler"]
    assert np.array_equal(tyler.location, np.median(stars, axis=0))
    assert np.array_equal(tyler.distances, m.mahalanobis_distances(stars, tyler.location, tyler.shape))


@pytest.mark.parametrize("estimator", ["Mcd", "Ogk", "MScatter"])
def test_distance_cutoff_and_outliers(m, fits, estimator):
    fit = fits[estimator]
    for quantile in (0.5, 0.9, 0.975, 0.999):
        cutoff = fit.distance_cutoff(quantile)
        assert type(cutoff) is float
        assert cutoff == m.distance_cutoff(2, quantile)
        # χ² with 2 degrees of freedom: P(χ² ≤ t) = 1 − exp(−t/2).
        assert cutoff == pytest.approx(math.sqrt(-2 * math.log1p(-quantile)), rel=1e-12)
        flags = fit.outliers(quantile)
        assert type(flags) is list and all(type(f) is bool for f in flags)
        assert flags == [d > cutoff for d in fit.distances]
        assert flags == m.outlier_flags(fit.distances, 2, quantile)
    assert fit.outliers(quantile=1) == fit.outliers(1.0)
    assert fit.distance_cutoff(np.float64(0.975)) == m.distance_cutoff(2, 0.975)


def test_robust_fits_flag_the_giants(m, fits):
    flagged = [i for i, f in enumerate(fits["Mcd"].outliers(0.975)) if f]
    assert set(GIANTS) <= set(flagged)
    assert len(flagged) < 10


def test_tyler_outliers_assuming_chi2_radial(m, fits):
    fit = fits["Tyler"]
    for quantile in (0.5, 0.975):
        flags = fit.outliers_assuming_chi2_radial(quantile)
        assert type(flags) is list and all(type(f) is bool for f in flags)
        assert flags == [d > m.distance_cutoff(2, quantile) for d in fit.distances]
    assert any(fit.outliers_assuming_chi2_radial(0.5)) and not all(fit.outliers_assuming_chi2_radial(0.5))


METHOD_ERRORS = [
    (lambda f: f["Mcd"].outliers(), TypeError, "McdFit.outliers() missing 1 required positional argument: 'quantile'"),
    (lambda f: f["Ogk"].distance_cutoff("x"), TypeError, "argument 'quantile': must be real number, not str"),
    (lambda f: f["Tyler"].outliers_assuming_chi2_radial(0.5, 1), TypeError,
     "TylerFit.outliers_assuming_chi2_radial() takes 1 positional arguments but 2 were given"),
    (lambda f: f["MScatter"].outliers(q=0.5), TypeError,
     "ScatterFit.outliers() got an unexpected keyword argument 'q'"),
    (lambda f: f["Mcd"].distance_cutoff(None), TypeError, "argument 'quantile': must be real number, not NoneType"),
]


@pytest.mark.parametrize("call, error, message", METHOD_ERRORS, ids=[c[2] for c in METHOD_ERRORS])
def test_method_argument_errors(m, fits, call, error, message):
    with pytest.raises(error) as info:
        call(fits)
    assert type(info.value) is error and str(info.value) == message


def test_methods_take_any_quantile(m, fits):
    # Nothing is range-checked: the quantile goes to the χ² quantile as it is.
    fit = fits["Mcd"]
    assert fit.distance_cutoff(0.0) < 1e-6
    assert fit.outliers(0.0) == [d > fit.distance_cutoff(0.0) for d in fit.distances]
    # Probability 1 stops just below the first doubled bracket end where the
    # distribution function rounds to 1: 128 for two degrees of freedom.
    assert 127.0 < fit.distance_cutoff(1.0) ** 2 < 128.0
    assert fit.outliers(1.0) == [d > fit.distance_cutoff(1.0) for d in fit.distances]
    assert math.isfinite(fit.distance_cutoff(1.5))
    assert fit.outliers(math.nan) == [d > fit.distance_cutoff(math.nan) for d in fit.distances]


# ---- classes -----------------------------------------------------------------------

RESULT_CLASSES = [
    ("McdFit", "Mcd",
     ["location", "scatter", "distances", "weights", "raw_location", "raw_scatter", "support", "coverage",
      "objective", "breakdown_point"],
     ["distance_cutoff", "outliers"]),
    ("ScatterFit", "Ogk", ["location", "scatter", "distances", "weights"], ["distance_cutoff", "outliers"]),
    ("TylerFit", "Tyler", ["location", "shape", "distances"], ["outliers_assuming_chi2_radial"]),
]


@pytest.mark.parametrize("name, estimator, getters, methods", RESULT_CLASSES, ids=[c[0] for c in RESULT_CLASSES])
def test_result_class(m, fits, name, estimator, getters, methods):
    # The docstrings are checked with the other interface texts.
    cls = getattr(m, name)
    assert cls.__module__ == "tolvane_py" and cls.__name__ == cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    members = [key for key in cls.__dict__ if not key.startswith("__")]
    assert [key for key in members if callable(cls.__dict__[key])] == methods
    assert [key for key in members if not callable(cls.__dict__[key])] == getters
    assert "__repr__" not in cls.__dict__
    for call in (lambda: cls(), lambda: cls(1, location=2), lambda: cls.__new__(cls)):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == f"No constructor defined for {name}"
    instance = fits[estimator]
    assert type(instance) is cls
    assert repr(instance).startswith(f"<tolvane_py.{name} object at ")


def test_descriptors_check_their_receiver(m, fits):
    with pytest.raises(TypeError):
        m.McdFit.outliers(fits["Ogk"], 0.5)
    with pytest.raises(TypeError):
        m.ScatterFit.__dict__["location"].__get__(fits["Tyler"])
    with pytest.raises(TypeError):
        m.Mcd.fit(m.Ogk(), np.eye(3))


# ---- threads -------------------------------------------------------------------------

class _Unraisables:
    def __enter__(self):
        self.reports = []
        self.previous = sys.unraisablehook
        sys.unraisablehook = lambda report: self.reports.append((report.exc_type, str(report.exc_value)))
        return self

    def __exit__(self, *exc):
        sys.unraisablehook = self.previous


def _on_thread(function):
    outcome = {}

    def run():
        try:
            outcome["value"] = function()
        except BaseException as error:
            outcome["error"] = error.with_traceback(None)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome


def _read(fit):
    if type(fit).__name__ == "TylerFit":
        return [fit.location, fit.shape, fit.distances, fit.outliers_assuming_chi2_radial(0.975)]
    values = [fit.location, fit.scatter, fit.distances, fit.weights, fit.distance_cutoff(0.975), fit.outliers(0.975)]
    if type(fit).__name__ == "McdFit":
        values += [fit.raw_location, fit.raw_scatter, fit.support, fit.coverage, fit.objective, fit.breakdown_point]
    return values


def _equal(a, b):
    return len(a) == len(b) and all(np.array_equal(u, v) for u, v in zip(a, b))


def test_objects_are_used_and_released_on_any_thread(m, stars):
    estimators = [m.Mcd(n_subsamples=50), m.Ogk(), m.MScatter("tukey"), m.Tyler(location=[4.4, 5.0])]
    here = [e.fit(stars) for e in estimators]
    with _Unraisables() as unraisables:
        # Estimators made here fit there; results made there are read here.
        outcome = _on_thread(lambda: [e.fit(stars) for e in estimators])
        assert "error" not in outcome, outcome
        there = outcome["value"]
        assert all(_equal(_read(a), _read(b)) for a, b in zip(here, there))
        # Results made here are read there.
        outcome = _on_thread(lambda: [_read(fit) for fit in here])
        assert "error" not in outcome, outcome
        assert all(_equal(_read(fit), values) for fit, values in zip(here, outcome["value"]))
        # The last references dropped there, for results and estimators alike.
        holder = [here, there, estimators]
        del here, there, estimators
        assert _on_thread(holder.clear) == {"value": None}
        gc.collect()
    assert unraisables.reports == []
