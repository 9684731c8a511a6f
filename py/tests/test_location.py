"""Location functions m_location, trimmed_mean, winsorized_mean and
hodges_lehmann, and their result classes LocationFit and HodgesLehmannFit."""

import math
import operator
import struct

import numpy as np
import pytest

SAMPLE = [1.0, 2.0, 3.0, 4.0, 100.0]  # median 3, MAD 1
SKEWED = [1.0, 2.0, 3.0, 10.0, 100.0, 4.5, 7.0]  # needs several IRLS steps


def _bits(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def _robust_error(m, call, *args, **kwargs):
    with pytest.raises(m.RobustError) as info:
        call(*args, **kwargs)
    assert len(info.value.args) == 1
    return info.value.args[0]


# ---- m_location ----------------------------------------------------------------

def test_m_location_defaults_huber_and_mad(m):
    # At θ = 3 the clipped Huber scores of 1 and 100 and those of 2 and 4 cancel,
    # so the first weighted mean already equals the starting median.
    fit = m.m_location(SAMPLE)
    assert type(fit) is m.LocationFit
    assert fit.scale == 1.482602218505602
    assert fit.estimate == pytest.approx(3.0, abs=1e-12)
    assert fit.iters == 1
    assert type(fit.iters) is int
    explicit = m.m_location(SKEWED, m.huber(1.345), m.mad(1.482602218505602), tol=1e-8, max_iter=100)
    default = m.m_location(SKEWED)
    assert (default.estimate, default.scale, default.iters) == (explicit.estimate, explicit.scale, explicit.iters)
    assert default.iters > 1


def test_m_location_none_means_the_default(m):
    default = m.m_location(SKEWED)
    given_none = m.m_location(SKEWED, None, None)
    assert (given_none.estimate, given_none.scale, given_none.iters) == (
        default.estimate, default.scale, default.iters)


def test_m_location_least_squares_gives_the_mean(m):
    fit = m.m_location(SKEWED, m.least_squares())
    assert fit.estimate == sum(SKEWED) / len(SKEWED)
    assert fit.iters == 2


def test_m_location_by_names(m):
    by_name = m.m_location(SAMPLE, loss="tukey", scale="qn")
    explicit = m.m_location(SAMPLE, m.tukey(4.685), m.qn(2.2219, True))
    assert (by_name.estimate, by_name.scale, by_name.iters) == (explicit.estimate, explicit.scale, explicit.iters)
    assert by_name.scale == m.qn().scale(SAMPLE)


@pytest.mark.parametrize("max_iter, message", [
    (0, "solver did not converge within 0 iterations"),
    (1, "solver did not converge within 1 iterations"),
])
def test_m_location_iteration_limit(m, max_iter, message):
    assert _robust_error(m, m.m_location, SKEWED, max_iter=max_iter) == message


@pytest.mark.parametrize("data, kwargs, message", [
    ([], {}, "insufficient data: needed 1, got 0"),
    ([5.0], {}, "scale estimate is zero or non-finite (degenerate data)"),
    # A degenerate scale is reported before the iteration limit.
    ([5.0, 5.0, 5.0, 1.0], {"max_iter": 0}, "scale estimate is zero or non-finite (degenerate data)"),
    (SKEWED, {"tol": -1.0, "max_iter": 7}, "solver did not converge within 7 iterations"),
])
def test_m_location_library_errors(m, data, kwargs, message):
    assert _robust_error(m, m.m_location, data, **kwargs) == message


def test_m_location_conversion_order(m):
    # data, then tol, then max_iter; loss and scale only after all of them.
    with pytest.raises(TypeError, match=r"^argument 'data': "):
        m.m_location("abc", loss=3, scale=3, tol="x")
    with pytest.raises(TypeError, match=r"^argument 'tol': "):
        m.m_location(SAMPLE, 3, 3, tol="x", max_iter=-1)
    with pytest.raises(OverflowError) as info:
        m.m_location(SAMPLE, 3, 3, max_iter=-1)
    assert type(info.value) is OverflowError
    with pytest.raises(TypeError) as info:
        m.m_location(SAMPLE, 3, "nope")
    assert str(info.value) == "expected a Loss, a loss-name string, or None"
    with pytest.raises(ValueError) as info:
        m.m_location(SAMPLE, "nope", 3)
    assert str(info.value) == 'unknown loss name "nope"'
    with pytest.raises(TypeError) as info:
        m.m_location(SAMPLE, "huber", 3)
    assert str(info.value) == "expected a ScaleEstimator, a scale-name string, or None"


def test_m_location_keyword_only_parameters(m):
    with pytest.raises(TypeError) as info:
        m.m_location(SAMPLE, None, None, 1e-8)
    assert str(info.value) == "m_location() takes from 1 to 3 positional arguments but 4 were given"
    with pytest.raises(TypeError) as info:
        m.m_location()
    assert str(info.value) == "m_location() missing 1 required positional argument: 'data'"


# ---- trimmed and Winsorized means ---------------------------------------------

@pytest.mark.parametrize("function, data, alpha, expected", [
    ("trimmed_mean", SAMPLE, 0.0, 22.0),
    ("trimmed_mean", SAMPLE, 0.2, 3.0),
    ("trimmed_mean", list(range(10, 0, -1)), 0.25, 5.5),  # k = 2: mean of 3 … 8
    ("trimmed_mean", (1, 2, 3, 4, 100), 0.2, 3.0),
    ("winsorized_mean", SAMPLE, 0.2, 3.0),  # (4·1 + (2·1 + 9)) / 5
    ("winsorized_mean", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 1000.0], 0.1, 5.5),
    ("winsorized_mean", SAMPLE, -0.0, 22.0),
])
def test_trimmed_and_winsorized_means(m, function, data, alpha, expected):
    value = getattr(m, function)(data, alpha)
    assert type(value) is float
    assert value == expected


@pytest.mark.parametrize("function", ["trimmed_mean", "winsorized_mean"])
@pytest.mark.parametrize("data, alpha, message", [
    (SAMPLE, 0.5, "invalid tuning constant: 0.5"),
    (SAMPLE, -0.1, "invalid tuning constant: -0.1"),
    (SAMPLE, math.nan, "invalid tuning constant: NaN"),
    ([], 0.5, "insufficient data: needed 1, got 0"),  # emptiness comes first
])
def test_mean_errors(m, function, data, alpha, message):
    assert _robust_error(m, getattr(m, function), data, alpha) == message


@pytest.mark.parametrize("function", ["trimmed_mean", "winsorized_mean"])
def test_mean_argument_errors(m, function):
    with pytest.raises(TypeError) as info:
        getattr(m, function)(SAMPLE)
    assert str(info.value) == f"{function}() missing 1 required positional argument: 'alpha'"
    with pytest.raises(TypeError, match=r"^argument 'data': "):
        getattr(m, function)("12345", "x")  # data is converted before alpha
    with pytest.raises(TypeError, match=r"^argument 'alpha': "):
        getattr(m, function)(SAMPLE, "x")


# ---- Hodges–Lehmann ---------------------------------------------------------------

@pytest.mark.parametrize("data, expected", [
    ([1.0, 2.0, 3.0], 2.0),
    ([7.5], 7.5),
    ([1.0, 4.0], 2.5),  # the middle of {1, 2.5, 4}
    ([0.0, 0.0, 0.0, 10.0], 0.0),
])
def test_hodges_lehmann(m, data, expected):
    fit = m.hodges_lehmann(data)
    assert type(fit) is m.HodgesLehmannFit
    assert fit.estimate == expected


def test_hodges_lehmann_errors(m):
    assert _robust_error(m, m.hodges_lehmann, []) == "insufficient data: needed 1, got 0"
    with pytest.raises(TypeError) as info:
        m.hodges_lehmann({1.0})
    assert str(info.value) == "argument 'data': 'set' object cannot be converted to 'Sequence'"


def test_hodges_lehmann_constants_are_exact(m):
    fit = m.hodges_lehmann([1.0, 2.0, 3.0])
    efficiency = fit.gaussian_efficiency()
    breakdown = fit.breakdown_point()
    assert efficiency == 0.954929658551372
    assert _bits(efficiency) == 0x3FEE8EC8A4AEACC4
    assert efficiency == 3 / math.pi
    assert breakdown == 0.2928932188134524
    assert _bits(breakdown) == 0x3FD2BEC333018866
    assert breakdown == 1 - math.sqrt(0.5)
    assert breakdown != 1 - 1 / math.sqrt(2)  # two units in the last place apart
    with pytest.raises(TypeError, match="takes no arguments"):
        fit.breakdown_point(1)
    with pytest.raises(TypeError, match="takes no arguments"):
        fit.gaussian_efficiency(1)


# ---- result classes ---------------------------------------------------------------

@pytest.mark.parametrize("fit, expected", [
    (lambda m: m.m_location(SAMPLE),
     "LocationFit(estimate=3, scale=1.482602218505602, iters=1)"),
    (lambda m: m.m_location([0.75, 1.25, 1.75], m.l1(), m.mad(1.0)),
     "LocationFit(estimate=1.25, scale=0.5, iters=1)"),
    (lambda m: m.hodges_lehmann([1, 2, 3]), "HodgesLehmannFit(estimate=2)"),
    (lambda m: m.hodges_lehmann([-1e-8]), "HodgesLehmannFit(estimate=-0.00000001)"),
    (lambda m: m.hodges_lehmann([-0.0]), "HodgesLehmannFit(estimate=-0)"),
    (lambda m: m.hodges_lehmann([math.inf]), "HodgesLehmannFit(estimate=inf)"),
    (lambda m: m.hodges_lehmann([math.nan]), "HodgesLehmannFit(estimate=NaN)"),
    (lambda m: m.hodges_lehmann([1.5e300]), "HodgesLehmannFit(estimate=15" + "0" * 299 + ")"),
])
def test_representations(m, fit, expected):
    made = fit(m)
    assert repr(made) == expected


def test_result_classes(m):
    for cls, make in (
        (m.LocationFit, lambda: m.m_location(SAMPLE)),
        (m.HodgesLehmannFit, lambda: m.hodges_lehmann(SAMPLE)),
    ):
        name = cls.__name__
        assert cls.__module__ == "tolvane_py" and cls.__qualname__ == name
        for call in (lambda: cls(), lambda: cls(1.0, estimate=2.0)):
            with pytest.raises(TypeError) as info:
                call()
            assert str(info.value) == f"No constructor defined for {name}"
        instance = make()
        with pytest.raises(AttributeError):
            instance.estimate = 1.0
        with pytest.raises(AttributeError):
            instance.extra = 1.0
        with pytest.raises(TypeError):
            type("Derived", (cls,), {})


def test_getters_return_python_values(m):
    fit = m.m_location(SKEWED)
    assert type(fit.estimate) is float and type(fit.scale) is float and type(fit.iters) is int
    assert type(m.hodges_lehmann([1.0]).estimate) is float


class _Index:
    def __init__(self, value):
        self.value = value

    def __index__(self):
        return self.value


@pytest.mark.parametrize("max_iter, shown", [
    (1, "1"), (True, "1"), (np.uint64(2), "2"), (np.int8(3), "3"), (_Index(4), "4"),
])
def test_max_iter_counts(m, max_iter, shown):
    # SKEWED needs six steps, so a smaller limit shows the converted count.
    message = _robust_error(m, m.m_location, SKEWED, max_iter=max_iter)
    assert message == f"solver did not converge within {shown} iterations"


def test_max_iter_count_limits(m):
    assert m.m_location(SKEWED, max_iter=2**64 - 1).iters == m.m_location(SKEWED).iters
    for value in (-1, 2**64, _Index(-1)):
        with pytest.raises(OverflowError) as info:
            m.m_location(SKEWED, max_iter=value)
        assert type(info.value) is OverflowError
        assert not str(info.value).startswith("argument")
    with pytest.raises(TypeError) as info:
        m.m_location(SKEWED, max_iter=2.0)
    with pytest.raises(TypeError) as reference:
        operator.index(2.0)
    assert str(info.value) == "argument 'max_iter': " + str(reference.value)
