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


def _rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096  # resident pages


@pytest.mark.parametrize("exercise, passes", [(_exercise, 4000), (_exercise_heavy, 400)],
                         ids=["light calls", "heavy calls"])
def test_repeated_calls_leak_nothing(m, exercise, passes):
    keep = {
        "loss": m.tukey(),
        "scale": m.mad(),
        "sample": [1.0, 2.0, 3.0, 4.0, 100.0],
        "bad_float": _FloatFailsWithCause(),
    }
    watched = list(keep.values()) + [m.Loss, m.ScaleEstimator, m.RobustError, m.huber, m.datasets]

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
    # One leaked Python object per pass would show as `passes` blocks.
    assert sys.getallocatedblocks() - blocks < passes // 10
    # One leaked library array or string per pass would show as some 100 KB or
    # more in the heavy loop (arrays of 21 x 3 and 47 doubles), megabytes in the light one;
    # allocator noise stays well below that.
    assert _rss_bytes() - rss < 256 << 10
