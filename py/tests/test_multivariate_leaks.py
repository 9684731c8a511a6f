"""No reference or memory leaks in the multivariate classes and functions:
every callable, its error paths included, is called many times and the
reference counts of what it is given, the interpreter's allocated blocks and
the process's resident memory must stay flat."""

import gc
import sys

import numpy as np


def _expect(error, call, *args, **kwargs):
    try:
        call(*args, **kwargs)
    except error:
        return
    raise AssertionError(f"{call} did not raise {error}")


def _read(fit):
    fit.location, fit.distances
    if type(fit).__name__ == "TylerFit":
        fit.shape, fit.outliers_assuming_chi2_radial(0.975)
        _expect(TypeError, fit.outliers_assuming_chi2_radial, "q")
        return
    fit.scatter, fit.weights, fit.distance_cutoff(0.9), fit.outliers(0.975)
    _expect(TypeError, fit.outliers)
    _expect(TypeError, fit.distance_cutoff, None)
    if type(fit).__name__ == "McdFit":
        fit.raw_location, fit.raw_scatter, fit.support, fit.coverage, fit.objective, fit.breakdown_point


def _exercise(m, keep):
    x, loc, scatter, sample, centre = keep["x"], keep["loc"], keep["scatter"], keep["sample"], keep["centre"]
    # Constructors, with names, objects and None; fits and every member.
    for estimator in (m.Mcd(n_subsamples=10, seed=3), m.Mcd(coverage=0.75, n_subsamples=5, reweight=False),
                      m.Ogk(), m.Ogk("mad", n_iter=1), m.Ogk(keep["scale"], reweight=False), m.MScatter(),
                      m.MScatter("tukey", max_iter=200), m.MScatter(keep["loss"]), m.Tyler(),
                      m.Tyler(location=centre, tol=1e-6), m.Tyler(location=None)):
        _read(estimator.fit(x))
    m.outlier_flags(sample, 3, 0.975), m.outlier_flags([], 2, 0.5), m.distance_cutoff(3, 0.975)
    m.classical_covariance(x), m.mahalanobis_distances(x, loc, scatter)
    # Library errors, after the arrays are borrowed.
    _expect(m.RobustError, m.Mcd(coverage=0.4).fit, x)
    _expect(m.RobustError, m.Mcd().fit, x[:4])
    _expect(m.RobustError, m.Ogk().fit, x[:, [0, 0]])
    _expect(m.RobustError, m.MScatter(max_iter=0).fit, x)
    _expect(m.RobustError, m.Tyler(location=[0.0]).fit, x)
    _expect(m.RobustError, m.classical_covariance, x[:0])
    _expect(m.RobustError, m.mahalanobis_distances, x, loc[:2], scatter)
    _expect(m.RobustError, m.mahalanobis_distances, x, loc, scatter[:2])
    _expect(m.RobustError, m.mahalanobis_distances, x, loc, keep["singular"])
    # Conversion and parsing errors, and refusals.
    _expect(TypeError, m.Mcd, coverage="x")
    _expect(OverflowError, m.Mcd, seed=-1)
    _expect(TypeError, m.Mcd, reweight=1)
    _expect(TypeError, m.Mcd, 0.5)
    _expect(TypeError, m.Ogk, "qn", n_iter=None)
    _expect(ValueError, m.Ogk, "nope")
    _expect(TypeError, m.Ogk, keep["loss"])
    _expect(ValueError, m.MScatter, "nope")
    _expect(TypeError, m.MScatter, keep["scale"], tol=1e-3)
    _expect(TypeError, m.MScatter, j=1)
    _expect(TypeError, m.Tyler, location="abc")
    _expect(TypeError, m.Tyler, location=[1.0, "x"])
    _expect(TypeError, m.Mcd().fit, x.astype(np.float32))
    _expect(TypeError, m.Tyler().fit, sample)
    _expect(TypeError, m.Ogk().fit)
    _expect(TypeError, m.McdFit)
    _expect(TypeError, m.ScatterFit, 1)
    _expect(TypeError, m.TylerFit, location=1)
    _expect(TypeError, m.outlier_flags, "abc", 2, 0.5)
    _expect(TypeError, m.outlier_flags, [1.0, "a"], 2, 0.5)
    _expect(OverflowError, m.distance_cutoff, -1, 0.5)
    _expect(TypeError, m.distance_cutoff, 2)
    _expect(TypeError, m.classical_covariance, loc)
    _expect(TypeError, m.mahalanobis_distances, x, "abc", scatter)
    _expect(TypeError, m.mahalanobis_distances, x, loc, loc)


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_repeated_multivariate_calls_leak_nothing(m):
    passes = 300
    rng = np.random.default_rng(2)
    x = rng.normal(size=(60, 3)) @ np.array([[1.0, 0.3, 0.0], [0.0, 1.0, 0.5], [0.0, 0.0, 1.0]])
    keep = {
        "x": x,
        "loc": x.mean(axis=0),
        "scatter": np.cov(x, rowvar=False),
        "singular": np.diag([1.0, 0.0, 1.0]),
        "sample": x[:, 0].tolist(),
        "centre": [0.0, 0.1, -0.1],
        "loss": m.cauchy(),
        "scale": m.sn(),
    }
    watched = list(keep.values()) + [getattr(m, name) for name in (
        "Mcd", "Ogk", "MScatter", "Tyler", "McdFit", "ScatterFit", "TylerFit", "RobustError",
        "outlier_flags", "distance_cutoff", "classical_covariance", "mahalanobis_distances")]

    for _ in range(passes // 10):  # warm-up: caches, free lists, the NumPy table
        _exercise(m, keep)
    gc.collect()
    refcounts = [sys.getrefcount(obj) for obj in watched]
    blocks = sys.getallocatedblocks()
    rss = _rss_bytes()

    for _ in range(passes):
        _exercise(m, keep)
    gc.collect()

    assert [sys.getrefcount(obj) for obj in watched] == refcounts
    # One leaked Python object per pass would show as `passes` blocks.
    assert sys.getallocatedblocks() - blocks < passes // 10
    # One leaked copy of x (1.4 KB) per pass would show as over 400 KB, and one
    # leaked record per fit as more; allocator noise stays well below that.
    assert _rss_bytes() - rss < 256 << 10
