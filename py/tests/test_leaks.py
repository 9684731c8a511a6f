"""No reference or memory leaks: every callable, its error paths included, is
called many times and three things must stay flat: the reference counts of
the objects passed in and of the module's classes, the number of memory blocks
the interpreter has allocated, and the process's resident memory."""

import gc
import sys

import numpy as np
import pytest



class _FloatFailsWithCause:
    def __float__(self):
        try:
            raise KeyError("inner")
        except KeyError as inner:
            raise TypeError("outer") from inner


def _expect(error, call, *args, **kwargs):
    try:
        call(*args, **kwargs)
    except error:
        return
    raise AssertionError(f"{call} did not raise {error}")


def _exercise_heavy(m, keep):
    # Each of these takes a fraction of a millisecond (quadrature, parsing).
    loss = keep["loss"]
    loss.influence(2.0), loss.gaussian_efficiency(), loss.asymptotic_variance()
    m.gaussian_efficiency(loss), m.asymptotic_variance(loss=loss)
    m.datasets.stackloss(), m.datasets.stars_cyg()
    _exercise_regression(m, keep)
    _exercise_multivariate(m, keep)


def _exercise_regression(m, keep):
    # Loose settings and few subsamples keep each resampling fit near a
    # millisecond; the MM fit, whose S stage settings are fixed, gets fewer rows.
    x, y, short_y, y32 = keep["x"], keep["y"], keep["short_y"], keep["y32"]
    for estimator in (m.MEstimator(loss, keep["scale"]) for loss in (None, keep["loss"])):
        estimator.fit(x, y)
    for fit in (m.MEstimator().fit(x, y), m.SEstimator(n_subsamples=5, tol=1e-4, max_iter=30).fit(x, y),
                m.MMEstimator(n_subsamples=5).fit(x=x[:40], y=y[:40])):
        fit.coefficients, fit.residuals, fit.weights, fit.scale, fit.breakdown_point, repr(fit)
        fit.gaussian_efficiency(), fit.asymptotic_variance(), fit.influence(1.0), fit.coef_covariance(x)
        _expect(TypeError, fit.influence, "x")
        _expect(TypeError, fit.coef_covariance, y)
    lts = m.Lts(n_subsamples=5, seed=7).fit(x, y)
    lts.coefficients, lts.residuals, lts.subset, lts.objective, lts.coverage, lts.breakdown_point, repr(lts)
    _expect(NotImplementedError, lts.gaussian_efficiency)
    # Library errors after both arrays are borrowed, and refused arrays.
    _expect(m.RobustError, m.SEstimator("huber").fit, x, y)
    _expect(m.RobustError, m.SEstimator(delta=0.0).fit, x, y)
    _expect(m.RobustError, m.MMEstimator("l1").fit, x, y)
    _expect(m.RobustError, m.Lts(coverage=1.5).fit, x, y)
    _expect(m.RobustError, m.MEstimator().fit, x, short_y)
    _expect(m.RobustError, m.MEstimator(max_iter=0).fit, x, y)
    _expect(TypeError, m.Lts().fit, x, y32)
    _expect(TypeError, m.MEstimator().fit, keep["sample"], y)
    _expect(TypeError, m.SEstimator().fit, x)


def _read_scatter_fit(fit):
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


def _exercise_multivariate(m, keep):
    # 60 rows of the design's three random columns keep each fit near 0.1 ms.
    x, loss, scale, sample = keep["x"][:60, 1:], keep["loss"], keep["scale"], keep["sample"]
    loc, scatter = m.classical_covariance(x)
    for estimator in (m.Mcd(n_subsamples=10, seed=3), m.Mcd(coverage=0.75, n_subsamples=5, reweight=False),
                      m.Ogk(), m.Ogk("qn", n_iter=1), m.Ogk(scale, reweight=False), m.MScatter(),
                      m.MScatter("cauchy", max_iter=200), m.MScatter(loss), m.Tyler(),
                      m.Tyler(location=[0.0, 0.1, -0.1], tol=1e-6), m.Tyler(location=None)):
        _read_scatter_fit(estimator.fit(x))
    m.outlier_flags(sample, 3, 0.975), m.outlier_flags([], 2, 0.5), m.distance_cutoff(3, 0.975)
    m.mahalanobis_distances(x, loc, scatter)
    # Library errors, after the arrays are borrowed.
    _expect(m.RobustError, m.Mcd(coverage=0.4).fit, x)
    _expect(m.RobustError, m.Mcd().fit, x[:4])
    _expect(m.RobustError, m.Ogk().fit, x[:, [0, 0]])
    _expect(m.RobustError, m.MScatter(max_iter=0).fit, x)
    _expect(m.RobustError, m.Tyler(location=[0.0]).fit, x)
    _expect(m.RobustError, m.classical_covariance, x[:0])
    _expect(m.RobustError, m.mahalanobis_distances, x, loc[:2], scatter)
    _expect(m.RobustError, m.mahalanobis_distances, x, loc, scatter[:2])
    _expect(m.RobustError, m.mahalanobis_distances, x, loc, np.diag([1.0, 0.0, 1.0]))
    # Conversion and parsing errors, and refusals.
    _expect(TypeError, m.Mcd, coverage="x")
    _expect(OverflowError, m.Mcd, seed=-1)
    _expect(TypeError, m.Mcd, reweight=1)
    _expect(TypeError, m.Mcd, 0.5)
    _expect(TypeError, m.Ogk, "qn", n_iter=None)
    _expect(ValueError, m.Ogk, "nope")
    _expect(TypeError, m.Ogk, loss)
    _expect(ValueError, m.MScatter, "nope")
    _expect(TypeError, m.MScatter, scale, tol=1e-3)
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


def _exercise(m, keep):
    loss, scale, sample, bad_float = keep["loss"], keep["scale"], keep["sample"], keep["bad_float"]
    # Factories, properties, representations.
    for make in (m.least_squares, m.l1, m.huber, m.tukey, m.cauchy, m.welsch, m.andrews, m.hampel):
        made = make()
        made.tuning, made.is_redescending, made.rho_sup, made.name, repr(made)
    m.huber(k=2.0), m.hampel(2.0, c=9.0)
    for make in (m.mad, m.qn, m.sn, m.huber_proposal2):
        repr(make())
    m.qn(2.0, np.bool_(False))
    # Evaluation and theory.
    loss.rho(1.0), loss.psi(1.0), loss.weight(r=1.0), loss.psi_prime(1.0)
    m.breakdown_point(loss)
    scale.scale(sample), scale.scale(np.asarray(sample))
    # Error paths: parsing, conversions, library errors, refusals.
    _expect(TypeError, m.huber, 1.0, 2.0)
    _expect(TypeError, m.huber, 1.0, k=2.0)
    _expect(TypeError, m.huber, j=1.0)
    _expect(TypeError, loss.rho)
    _expect(TypeError, m.huber, "x")
    _expect(TypeError, m.huber, bad_float)
    _expect(TypeError, m.qn, finite_sample_correction=1)
    _expect(TypeError, scale.scale, {1.0})
    _expect(TypeError, scale.scale, "abc")
    _expect(TypeError, scale.scale, [1.0, "x"])
    _expect(TypeError, m.breakdown_point, "tukey")
    _expect(TypeError, m.Loss)
    _expect(TypeError, m.l1, 1)
    _expect(m.RobustError, m.huber, -1.0)
    _expect(m.RobustError, m.hampel, 1.0, 4.0, 3.0)
    _expect(m.RobustError, m.qn().scale, [1.0])
    _expect(m.RobustError, m.huber_proposal2(-1.0).scale, sample)
    _expect(AttributeError, setattr, loss, "tuning", 1.0)
    _exercise_location(m, keep)


def _exercise_location(m, keep):
    loss, scale, sample, bad_float = keep["loss"], keep["scale"], keep["sample"], keep["bad_float"]
    for fit in (m.m_location(sample), m.m_location(sample, "tukey", "qn"),
                m.m_location(sample, loss, scale, tol=1e-6, max_iter=50)):
        fit.estimate, fit.scale, fit.iters, repr(fit)
    m.trimmed_mean(sample, 0.2), m.winsorized_mean(data=sample, alpha=0.2)
    hl = m.hodges_lehmann(sample)
    hl.estimate, hl.gaussian_efficiency(), hl.breakdown_point(), repr(hl)
    line = m.theil_sen(sample, sample)
    line.slope, line.intercept, line.predict(2.0), line.breakdown_point(), repr(line)
    _expect(NotImplementedError, line.gaussian_efficiency)
    # Constructors, with and without names and optional values.
    m.MEstimator(loss, scale, tol=1e-6), m.MEstimator("cauchy", "sn")
    m.SEstimator("tukey", delta=0.2, seed=5), m.MMEstimator(None, "welsch", seed=None)
    m.Lts(coverage=0.75, seed=2**64 - 1, n_subsamples=10)
    # Error paths: library errors, conversions, names, parsing, refusals.
    _expect(m.RobustError, m.m_location, [])
    _expect(m.RobustError, m.m_location, sample, max_iter=0)
    _expect(m.RobustError, m.trimmed_mean, sample, 0.5)
    _expect(m.RobustError, m.hodges_lehmann, [])
    _expect(m.RobustError, m.theil_sen, [1.0], [1.0, 2.0])
    _expect(ValueError, m.m_location, sample, "nope")
    _expect(ValueError, m.m_location, sample, scale=" mad")
    _expect(TypeError, m.m_location, sample, 3)
    _expect(TypeError, m.m_location, "abc")
    _expect(TypeError, m.m_location, sample, tol=bad_float)
    _expect(OverflowError, m.m_location, sample, max_iter=-1)
    _expect(TypeError, m.theil_sen, "ab", sample)
    _expect(TypeError, m.MEstimator, j=1)
    _expect(TypeError, m.MEstimator, tol=bad_float)
    _expect(OverflowError, m.SEstimator, seed=-1)
    _expect(TypeError, m.Lts, n_subsamples=2.0)
    _expect(TypeError, m.MMEstimator, 5)
    _expect(TypeError, m.LocationFit)
    _expect(TypeError, hl.breakdown_point, 1)


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096  # resident pages


@pytest.mark.parametrize("exercise, passes", [(_exercise, 4000), (_exercise_heavy, 400)],
                         ids=["light calls", "heavy calls"])
def test_repeated_calls_leak_nothing(m, exercise, passes):
    # Large enough that one leaked residual vector per heavy pass (2.4 KB) shows in
    # the resident memory.
    rng = np.random.default_rng(5)
    x = np.column_stack([np.ones(300), rng.normal(size=(300, 3))])
    y = x @ np.array([1.0, 2.0, -1.0, 0.5]) + rng.standard_t(3, size=300)
    keep = {
        "loss": m.tukey(),
        "scale": m.mad(),
        "sample": [1.0, 2.0, 3.0, 4.0, 100.0],
        "bad_float": _FloatFailsWithCause(),
        "x": x,
        "y": y,
        "short_y": y[:-1],
        "y32": y.astype(np.float32),
    }
    watched = list(keep.values()) + [m.Loss, m.ScaleEstimator, m.RobustError, m.huber, m.datasets]
    watched += [getattr(m, name) for name in (
        "LocationFit", "HodgesLehmannFit", "RegressionFit", "LtsFit", "TheilSenFit",
        "MEstimator", "SEstimator", "MMEstimator", "Lts", "m_location", "theil_sen",
        "ScatterFit", "McdFit", "TylerFit", "Mcd", "Ogk", "MScatter", "Tyler",
        "mahalanobis_distances", "classical_covariance", "distance_cutoff", "outlier_flags")]

    for _ in range(passes // 10):  # warm-up: caches, free lists, the NumPy table
        exercise(m, keep)
    gc.collect()
    refcounts = [sys.getrefcount(obj) for obj in watched]
    blocks = sys.getallocatedblocks()
    rss = _rss_bytes()

    for _ in range(passes):
        exercise(m, keep)
    gc.collect()

    assert [sys.getrefcount(obj) for obj in watched] == refcounts
    # One leaked Python object per pass would show as `passes` blocks, in every
    # round. Other threads of earlier tests (pools winding down, unraisable
    # reports) can allocate a few dozen blocks during one round, so a round
    # over the limit is measured again: a leak fails every round.
    growth = [sys.getallocatedblocks() - blocks]
    while growth[-1] >= passes // 10 and len(growth) < 3:
        blocks = sys.getallocatedblocks()
        for _ in range(passes):
            exercise(m, keep)
        gc.collect()
        growth.append(sys.getallocatedblocks() - blocks)
    assert min(growth) < passes // 10, growth
    # One leaked library array or string per pass would show as some 100 KB or
    # more in the heavy loop (arrays of 21 x 3 and 47 doubles), megabytes in the light one;
    # allocator noise stays well below that.
    assert _rss_bytes() - rss < 256 << 10
