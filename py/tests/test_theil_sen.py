"""theil_sen and its result class TheilSenFit."""

import math
import struct

import numpy as np
import pytest

THEIL_SEN_EFFICIENCY = ("Theil–Sen's Gaussian efficiency is a known constant but is not ρ-derivable, so it is "
                        "not reported here; only breakdown_point() is.")


@pytest.mark.parametrize("x, y, slope, intercept", [
    ([1, 2], [1, 3], 2.0, -1.0),
    ([0, 0, 1], [0, 2, 1], 0.0, 1.0),  # the pair of equal abscissae is skipped
    ((1.0, 2.0, 3.0, 4.0, 5.0), (2.0, 4.0, 6.0, 8.0, 100.0), 2.0, 0.0),  # one outlier does not move it
    (range(4), np.array([1.0, 1.0, 1.0, 1.0]), 0.0, 1.0),
    (bytes([1, 2, 3]), [3.0, 5.0, 7.0], 2.0, 1.0),
])
def test_theil_sen_lines(m, x, y, slope, intercept):
    fit = m.theil_sen(x, y)
    assert type(fit) is m.TheilSenFit
    assert (fit.slope, fit.intercept) == (slope, intercept)
    assert type(fit.slope) is float and type(fit.intercept) is float


def test_theil_sen_example(m):
    fit = m.theil_sen(x=[1, 2], y=[1, 3])
    assert repr(fit) == "TheilSenFit(slope=2, intercept=-1)"
    assert fit.predict(3.0) == 5.0
    assert fit.predict(x=0) == -1.0


def test_predict_rounds_the_product_before_the_sum(m):
    # 0.1 × 10 rounds to exactly 1, so the prediction is 0; a fused
    # multiply-add would keep the product's rounding error (5.55e-17).
    fit = m.theil_sen([0.0, 1.0], [-1.0, 9.0])
    assert (fit.slope, fit.intercept) == (10.0, -1.0)
    assert fit.predict(0.1) == 0.0


@pytest.mark.parametrize("x, y, message", [
    ([1.0], [1.0, 2.0], "dimension mismatch: expected length 1, got 2"),
    ([1.0], [1.0], "insufficient data: needed 2, got 1"),
    ([], [], "insufficient data: needed 2, got 0"),
    ([2.0, 2.0, 2.0], [1.0, 2.0, 3.0], "design matrix is singular or rank-deficient"),
])
def test_theil_sen_errors(m, x, y, message):
    with pytest.raises(m.RobustError) as info:
        m.theil_sen(x, y)
    assert info.value.args == (message,)


def test_theil_sen_argument_errors(m):
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        m.theil_sen("12", [1.0, 2.0])
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        m.theil_sen("12", "34")  # x first
    with pytest.raises(TypeError) as info:
        m.theil_sen([1.0, 2.0], {1.0, 2.0})
    assert str(info.value) == "argument 'y': 'set' object cannot be converted to 'Sequence'"
    with pytest.raises(TypeError) as info:
        m.theil_sen()
    assert str(info.value) == "theil_sen() missing 2 required positional arguments: 'x' and 'y'"
    with pytest.raises(TypeError) as info:
        m.theil_sen([1.0, 2.0], [1.0, 2.0], [3.0])
    assert str(info.value) == "theil_sen() takes 2 positional arguments but 3 were given"
    fit = m.theil_sen([1, 2], [1, 3])
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        fit.predict("x")
    with pytest.raises(TypeError) as info:
        fit.predict()
    assert str(info.value) == "TheilSenFit.predict() missing 1 required positional argument: 'x'"


def test_breakdown_and_efficiency(m):
    fit = m.theil_sen([1, 2, 3], [2, 1, 4])
    breakdown = fit.breakdown_point()
    assert breakdown == 0.2928932188134524
    assert struct.unpack("<Q", struct.pack("<d", breakdown))[0] == 0x3FD2BEC333018866
    with pytest.raises(NotImplementedError) as info:
        fit.gaussian_efficiency()
    assert type(info.value) is NotImplementedError
    assert info.value.args == (THEIL_SEN_EFFICIENCY,)
    with pytest.raises(TypeError, match="takes no arguments"):
        fit.breakdown_point(1)


@pytest.mark.parametrize("x, y, expected", [
    ([0.0, 1.0], [0.0, 1e-8], "TheilSenFit(slope=0.00000001, intercept=0)"),
    ([0.0, 1.0], [-0.5, -0.5], "TheilSenFit(slope=0, intercept=-0.5)"),
    ([0.0, 1.0], [math.nan, 1.0], "TheilSenFit(slope=NaN, intercept=NaN)"),
    ([0.0, 1.0], [0.0, math.inf], "TheilSenFit(slope=inf, intercept=NaN)"),
])
def test_representation(m, x, y, expected):
    assert repr(m.theil_sen(x, y)) == expected


def test_theil_sen_fit_class(m):
    cls = m.TheilSenFit
    assert cls.__module__ == "tolvane_py" and cls.__qualname__ == "TheilSenFit"
    with pytest.raises(TypeError) as info:
        cls(slope=1.0)
    assert str(info.value) == "No constructor defined for TheilSenFit"
    fit = m.theil_sen([1, 2], [1, 3])
    with pytest.raises(AttributeError):
        fit.slope = 3.0
    methods = [k for k, v in cls.__dict__.items() if not k.startswith("__") and callable(v)]
    assert methods == ["predict", "breakdown_point", "gaussian_efficiency"]
