"""RegressionFit is bound to the thread that created it: use on another thread
raises PanicException (a BaseException) and leaves the object intact; the last
reference dropped on another thread is reported through sys.unraisablehook.
The other result classes are not bound to a thread."""

import gc
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

USE_MESSAGE = "_tolvane_py::regression::RegressionFit is unsendable, but sent to another thread"
DROP_MESSAGE = "_tolvane_py::regression::RegressionFit is unsendable, but is being dropped on another thread"


@pytest.fixture(scope="module")
def data(m):
    x, y = m.datasets.stackloss()
    return np.column_stack([np.ones(len(y)), x]), y


def _on_thread(function):
    """Runs `function` on a new thread; returns its value or the BaseException it raised."""
    outcome = {}

    def run():
        try:
            outcome["value"] = function()
        except BaseException as error:  # PanicException is not an Exception
            # Without its traceback the error holds no frame, so no cycle keeps a
            # fit alive until the collector frees it on some other thread.
            outcome["error"] = error.with_traceback(None)

    thread = threading.Thread(target=run)
    thread.start()
    thread.join()
    return outcome


class _Unraisables:
    def __init__(self):
        self.reports = []

    def __enter__(self):
        self.previous = sys.unraisablehook
        sys.unraisablehook = lambda report: self.reports.append(
            (report.exc_type, str(report.exc_value), report.object))
        return self

    def __exit__(self, *exc):
        sys.unraisablehook = self.previous


USES = [
    ("scale", lambda fit, x: fit.scale),
    ("coefficients", lambda fit, x: fit.coefficients),
    ("weights", lambda fit, x: fit.weights),
    ("breakdown_point", lambda fit, x: fit.breakdown_point),
    ("gaussian_efficiency", lambda fit, x: fit.gaussian_efficiency()),
    ("asymptotic_variance", lambda fit, x: fit.asymptotic_variance()),
    ("influence", lambda fit, x: fit.influence(1.0)),
    # The receiver is checked before the argument is converted.
    ("influence with a bad argument", lambda fit, x: fit.influence("x")),
    ("coef_covariance", lambda fit, x: fit.coef_covariance(x)),
    ("repr", lambda fit, x: repr(fit)),
]


@pytest.mark.parametrize("use", [u[1] for u in USES], ids=[u[0] for u in USES])
def test_use_on_another_thread_is_a_panic(m, data, use):
    x, y = data
    fit = m.MMEstimator().fit(x, y)
    before = (repr(fit), fit.scale, fit.coefficients.copy(), fit.gaussian_efficiency())

    def elsewhere():
        try:
            return use(fit, x)
        except Exception as error:  # must not catch it
            return ("caught as Exception", error)

    outcome = _on_thread(elsewhere)
    assert "value" not in outcome, outcome
    error = outcome["error"]
    assert type(error).__name__ == "PanicException"
    assert type(error).__bases__ == (BaseException,)
    assert not isinstance(error, Exception)
    assert len(error.args) == 1 and USE_MESSAGE in error.args[0]
    # Untouched, and still usable on its own thread.
    after = (repr(fit), fit.scale, fit.coefficients, fit.gaussian_efficiency())
    assert after[0] == before[0] and after[1] == before[1] and after[3] == before[3]
    assert np.array_equal(after[2], before[2])
    assert fit.influence(1.0) == m.tukey().influence(1.0)


def test_parsing_errors_come_before_the_thread_check(m, data):
    x, y = data
    fit = m.MEstimator().fit(x, y)
    outcome = _on_thread(lambda: fit.influence())
    assert type(outcome["error"]) is TypeError
    assert str(outcome["error"]) == "RegressionFit.influence() missing 1 required positional argument: 'x'"


def test_fit_made_on_another_thread_is_bound_to_it(m, data):
    x, y = data
    fit = _on_thread(lambda: m.SEstimator().fit(x, y)).pop("value")
    with _Unraisables() as unraisables:
        with pytest.raises(BaseException) as info:
            fit.scale
        assert type(info.value).__name__ == "PanicException"
        # Its creating thread has ended; releasing it here is reported, not raised.
        del fit
        gc.collect()
    assert unraisables.reports == [(RuntimeError, DROP_MESSAGE, None)]


def test_last_reference_dropped_on_another_thread(m, data):
    x, y = data
    holder = [m.MEstimator().fit(x, y)]
    with _Unraisables() as unraisables:
        outcome = _on_thread(holder.clear)  # the thread drops the only reference
    assert outcome == {"value": None}
    assert unraisables.reports == [(RuntimeError, DROP_MESSAGE, None)]
    assert holder == []
    # The module keeps working.
    assert m.MEstimator().fit(x, y).breakdown_point == 0.0


def test_made_and_dropped_on_the_same_thread(m, data):
    x, y = data

    def own_thread():
        fit = m.MMEstimator().fit(x, y)
        values = (fit.scale, repr(fit))
        del fit
        return values

    with _Unraisables() as unraisables:
        outcome = _on_thread(own_thread)
    assert "error" not in outcome
    assert outcome["value"][0] == m.MMEstimator().fit(x, y).scale
    assert unraisables.reports == []


def test_other_results_are_not_bound(m, data):
    x, y = data
    results = [m.Lts().fit(x, y), m.theil_sen([1, 2], [1, 3]), m.m_location([1.0, 2.0, 3.0]),
               m.hodges_lehmann([1.0, 2.0])]
    expected = [repr(r) for r in results]
    with _Unraisables() as unraisables:
        outcome = _on_thread(lambda: [repr(r) for r in results] + [results[0].subset, results[1].predict(3.0)])
        assert outcome["value"][:4] == expected
        holder = [m.Lts().fit(x, y)]
        _on_thread(holder.clear)
    assert unraisables.reports == []


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096  # resident pages


def test_fits_dropped_on_another_thread_are_freed(m):
    # A thread pool makes the fits and this thread drops them: every drop is
    # reported, and the records (which hold nothing bound to their thread) are
    # freed all the same.
    rng = np.random.default_rng(3)
    n = 20000
    x = np.column_stack([np.ones(n), rng.normal(size=n)])
    y = x @ np.array([1.0, 2.0]) + rng.normal(size=n)

    def batch(pool):
        fits = list(pool.map(lambda _: m.MEstimator("l2").fit(x, y), range(50)))
        assert len(fits) == 50
        del fits

    # One worker, so that a single allocator arena serves every fit.
    with ThreadPoolExecutor(1) as pool, _Unraisables() as unraisables:
        batch(pool)  # warm-up: the worker's allocator arena
        gc.collect()
        rss = _rss_bytes()
        for _ in range(4):
            batch(pool)
        gc.collect()
        growth = _rss_bytes() - rss
    assert unraisables.reports
    assert set(unraisables.reports) == {(RuntimeError, DROP_MESSAGE, None)}
    # A batch holds 50 residual and weight vectors of n doubles (16 MB): kept
    # records would add 64 MB over the four batches.
    assert growth < 8 << 20
