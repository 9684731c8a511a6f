"""The result classes RegressionFit and LtsFit: getters returning fresh copies,
the sampling-theory methods, representations with their coefficient lists,
docstrings and the class-level behaviour."""

import math
from decimal import Decimal

import numpy as np
import pytest


@pytest.fixture(scope="module")
def stackloss(m):
    x, y = m.datasets.stackloss()
    return np.column_stack([np.ones(len(y)), x]), y


@pytest.fixture(scope="module")
def fits(m, stackloss):
    x, y = stackloss
    return {
        "M": m.MEstimator().fit(x, y),
        "S": m.SEstimator().fit(x, y),
        "MM": m.MMEstimator().fit(x, y),
        "LTS": m.Lts().fit(x, y),
    }


# Independent renderings of the two float forms of the representations.
def _scalar(value):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    text = format(Decimal(repr(float(value))), "f")
    return text.rstrip("0").rstrip(".") if "." in text else text


def _element(value):
    if math.isnan(value) or math.isinf(value):
        return _scalar(value)
    text = repr(float(value))  # shortest round trip, exponent below 1e-4 and from 1e16
    if "e" in text:
        mantissa, exponent = text.split("e")
        text = f"{mantissa}e{int(exponent)}"
    return text


def _coefficient_list(values):
    return "[" + ", ".join(_element(v) for v in values) + "]"


# ---- getters ---------------------------------------------------------------------

ARRAYS = [("M", "coefficients", 4), ("M", "residuals", 21), ("M", "weights", 21),
          ("MM", "coefficients", 4), ("MM", "weights", 21),
          ("LTS", "coefficients", 4), ("LTS", "residuals", 21)]


@pytest.mark.parametrize("fit, name, length", ARRAYS, ids=[f"{f}.{n}" for f, n, _ in ARRAYS])
def test_array_getters_return_fresh_copies(fits, fit, name, length):
    fit = fits[fit]
    first = getattr(fit, name)
    second = getattr(fit, name)
    assert type(first) is np.ndarray and first.dtype == np.float64
    assert first.shape == (length,)
    assert first.flags.c_contiguous and first.flags.writeable and first.flags.owndata
    assert first is not second and not np.shares_memory(first, second)
    assert np.array_equal(first, second)
    first[:] = 12345.0
    assert np.array_equal(getattr(fit, name), second)


def test_regression_fit_values(m, stackloss, fits):
    x, y = stackloss
    for key in ("M", "S", "MM"):
        fit = fits[key]
        assert type(fit) is m.RegressionFit
        coefficients = fit.coefficients
        assert np.array_equal(fit.residuals, y - x @ coefficients) or np.allclose(
            fit.residuals, y - x @ coefficients, rtol=0, atol=1e-12)
        assert type(fit.scale) is float and fit.scale > 0
        assert np.all((fit.weights >= 0) & (fit.weights <= 1))
    assert fits["M"].breakdown_point == 0.0
    assert fits["S"].breakdown_point == fits["MM"].breakdown_point == 0.5


def test_lts_fit_values(m, stackloss, fits):
    x, y = stackloss
    fit = fits["LTS"]
    assert type(fit) is m.LtsFit
    subset = fit.subset
    assert type(subset) is list and all(type(i) is int for i in subset)
    assert subset == sorted(subset) and len(subset) == fit.coverage == 13
    assert fit.subset is not subset
    assert type(fit.coverage) is int
    assert fit.breakdown_point == 9 / 21
    residuals = fit.residuals
    # The subset holds the h smallest absolute residuals; the objective sums their squares.
    smallest = np.sort(np.abs(residuals))[:13]
    assert np.abs(residuals[subset]).max() == smallest.max()
    assert fit.objective == pytest.approx(float(np.sum(smallest**2)), rel=1e-12)
    assert fit.scale == m.mad().scale(residuals)


def test_lts_coverage_fifteen_of_twenty(m, stackloss):
    x, y = stackloss
    fit = m.Lts(coverage=0.75).fit(x[:20], y[:20])
    assert fit.coverage == 15
    assert fit.breakdown_point == 6 / 20
    assert repr(fit) == f"LtsFit(coefficients={_coefficient_list(fit.coefficients)}, coverage=15, breakdown_point=0.3)"


# ---- sampling theory ------------------------------------------------------------------

def test_theory_comes_from_the_final_loss(m, fits):
    for key, loss in (("M", m.huber()), ("S", m.tukey(1.547)), ("MM", m.tukey())):
        fit = fits[key]
        assert fit.gaussian_efficiency() == loss.gaussian_efficiency()
        assert fit.asymptotic_variance() == loss.asymptotic_variance()
        for x in (-3.0, 0.0, 0.5, 2.0, 1e6):
            assert fit.influence(x) == loss.influence(x)
        assert fit.influence(x=1.0) == loss.influence(1.0)
    assert fits["MM"].gaussian_efficiency() == pytest.approx(0.95, abs=0.01)


def test_theory_method_arguments(m, fits):
    fit = fits["M"]
    with pytest.raises(TypeError) as info:
        fit.influence("x")
    assert str(info.value).startswith("argument 'x': ")
    with pytest.raises(TypeError) as info:
        fit.influence()
    assert str(info.value) == "RegressionFit.influence() missing 1 required positional argument: 'x'"
    with pytest.raises(TypeError, match="takes no arguments"):
        fit.gaussian_efficiency(1)
    with pytest.raises(TypeError, match="takes no arguments"):
        fit.asymptotic_variance(1)


def test_coef_covariance_least_squares(m, stackloss):
    x, y = stackloss
    fit = m.MEstimator(loss="l2").fit(x, y)
    covariance = fit.coef_covariance(x)
    assert covariance.dtype == np.float64 and covariance.shape == (4, 4)
    assert covariance.flags.c_contiguous
    expected = fit.scale**2 * np.linalg.inv(x.T @ x)
    assert np.allclose(covariance, expected, rtol=1e-9, atol=0)
    # x is not compared with the fitted design.
    scaled = fit.coef_covariance(np.asfortranarray(x * 2.0))
    assert np.allclose(scaled, covariance / 4, rtol=1e-9, atol=0)


@pytest.mark.parametrize("columns", [1, 2, 6])
def test_coef_covariance_of_another_column_count(m, fits, columns):
    fit = fits["MM"]
    rng = np.random.default_rng(columns)
    design = rng.normal(size=(30, columns))
    covariance = fit.coef_covariance(design)
    assert covariance.shape == (columns, columns)
    expected = fit.asymptotic_variance() * fit.scale**2 * np.linalg.inv(design.T @ design)
    assert np.allclose(covariance, expected, rtol=1e-9, atol=0)


def test_coef_covariance_of_a_singular_design_is_no_error(fits):
    covariance = fits["M"].coef_covariance(np.zeros((5, 2)))
    assert covariance.shape == (2, 2)
    assert not np.all(np.isfinite(covariance))
    assert fits["M"].coef_covariance(np.zeros((3, 0))).shape == (0, 0)


def test_coef_covariance_argument_errors(fits):
    with pytest.raises(TypeError) as info:
        fits["M"].coef_covariance(np.ones(4))
    assert str(info.value) == "argument 'x': 'ndarray' object cannot be converted to 'ndarray[float64, 2-D]'"
    with pytest.raises(TypeError) as info:
        fits["M"].coef_covariance([[1.0, 2.0]])
    assert str(info.value) == "argument 'x': 'list' object cannot be converted to 'ndarray[float64, 2-D]'"


LTS_EFFICIENCY = ("LTS efficiency is not ρ-derivable (its hard trim has no smooth ψ); it is deliberately not "
                  "reported. Use MMEstimator for a fit that reports efficiency, or read this fit's "
                  "coefficients/subset directly.")


def test_lts_gaussian_efficiency_is_not_reported(fits):
    with pytest.raises(NotImplementedError) as info:
        fits["LTS"].gaussian_efficiency()
    assert type(info.value) is NotImplementedError
    assert info.value.args == (LTS_EFFICIENCY,)


# ---- representations ----------------------------------------------------------------

def test_regression_fit_representation_of_an_exact_problem(m):
    # Least squares on a design whose solution the QR reproduces exactly;
    # the residuals ±0.5 have MAD 0.5, and consistency 1 keeps it as the scale.
    x = np.array([[1.0, 0.0], [1.0, 0.0], [1.0, 1.0], [1.0, 1.0]])
    y = np.array([1.5, 0.5, 4.0, 3.0])
    fit = m.MEstimator("l2", m.mad(1.0)).fit(x, y)
    assert repr(fit) == "RegressionFit(coefficients=[1.0, 2.5], scale=0.5, breakdown_point=0)"


@pytest.mark.parametrize("y_factor, x_factor", [(1.0, 1.0), (1e18, 1.0), (1e-7, 1.0), (1.0, 1e7), (-1e-300, 1.0)])
def test_coefficient_list_forms(m, stackloss, y_factor, x_factor):
    # Scaled problems put the coefficients into the exponent ranges of the list form.
    x, y = stackloss
    x = x.copy()
    x[:, 1:] *= x_factor
    fit = m.MEstimator("l2").fit(x, y * y_factor)
    coefficients = fit.coefficients
    expected = (f"RegressionFit(coefficients={_coefficient_list(coefficients)}, scale={_scalar(fit.scale)}, "
                f"breakdown_point=0)")
    assert repr(fit) == expected
    lts = m.Lts().fit(x, y * y_factor)
    assert repr(lts) == (f"LtsFit(coefficients={_coefficient_list(lts.coefficients)}, coverage=13, "
                         f"breakdown_point={_scalar(lts.breakdown_point)})")


def test_renderers_match_the_stated_forms():
    # The helpers above follow the stated examples.
    assert [_element(v) for v in (1.0, -0.0, 1e-5, 1.5e16, 2.5e-7, 1e-4, 123.25, math.nan, -math.inf)] == [
        "1.0", "-0.0", "1e-5", "1.5e16", "2.5e-7", "0.0001", "123.25", "NaN", "-inf"]
    assert [_scalar(v) for v in (1.0, 0.5, 1e-8, -0.0, math.nan, math.inf, 3e20)] == [
        "1", "0.5", "0.00000001", "-0", "NaN", "inf", "300000000000000000000"]


# ---- classes -------------------------------------------------------------

@pytest.mark.parametrize("name, members", [
    ("RegressionFit", ["gaussian_efficiency", "asymptotic_variance", "influence", "coef_covariance"]),
    ("LtsFit", ["gaussian_efficiency"]),
])
def test_result_class(m, fits, name, members):
    cls = getattr(m, name)
    assert cls.__module__ == "tolvane_py" and cls.__qualname__ == name
    methods = [k for k, v in cls.__dict__.items() if not k.startswith("__") and callable(v)]
    assert methods == members
    for call in (lambda: cls(), lambda: cls(1, coefficients=2), lambda: cls.__new__(cls)):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == f"No constructor defined for {name}"
    instance = fits["LTS" if name == "LtsFit" else "MM"]
    with pytest.raises(AttributeError):
        instance.extra = 1
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})
