"""The module functions distance_cutoff, outlier_flags, classical_covariance
and mahalanobis_distances, their registration, and the complete `__all__`."""

import math
from statistics import NormalDist

import numpy as np
import pytest

FUNCTIONS = ["mahalanobis_distances", "classical_covariance", "distance_cutoff", "outlier_flags"]
ARRAY_2D = "ndarray[float64, 2-D]"


def raises(error, message, call, *args, **kwargs):
    with pytest.raises(error) as info:
        call(*args, **kwargs)
    assert type(info.value) is error
    if message is not None:
        assert str(info.value) == message
    return info.value


def test_all_is_complete(m):
    # The whole order is checked with the module; here, that nothing is missing.
    assert len(m.__all__) == len(set(m.__all__)) == 45
    assert m.__all__[-5:] == FUNCTIONS + ["datasets"]
    assert m.__all__[16:20] == ["Mcd", "Ogk", "MScatter", "Tyler"]
    assert m.__all__[9:12] == ["ScatterFit", "McdFit", "TylerFit"]
    for name in FUNCTIONS:
        function = getattr(m, name)
        assert function.__name__ == name
        assert function.__module__ == "_tolvane_py"
        assert function.__self__ is m


# ---- distance_cutoff ----------------------------------------------------------------

def _chi2_4_cdf(t):
    return 1.0 - math.exp(-t / 2) * (1.0 + t / 2)


@pytest.mark.parametrize("quantile", [0.1, 0.5, 0.9, 0.975, 0.999])
def test_distance_cutoff_closed_forms(m, quantile):
    # χ²₁ is the square of a standard normal; χ²₂ is exponential with mean 2.
    one = m.distance_cutoff(1, quantile)
    two = m.distance_cutoff(p=2, quantile=quantile)
    assert type(one) is float and type(two) is float
    assert one == pytest.approx(NormalDist().inv_cdf((1 + quantile) / 2), rel=1e-12)
    assert two == pytest.approx(math.sqrt(-2 * math.log1p(-quantile)), rel=1e-12)
    assert _chi2_4_cdf(m.distance_cutoff(4, quantile) ** 2) == pytest.approx(quantile, abs=1e-11)


def test_distance_cutoff_edges(m):
    assert m.distance_cutoff(2, 0.975) == pytest.approx(2.716203, abs=1e-6)
    assert m.distance_cutoff(2, 0.0) < 1e-6
    assert 1.0 - 1e-12 <= m.distance_cutoff(0, 0.5) < 1.0  # no degrees of freedom: just below 1
    assert m.distance_cutoff(2, 1.5) ** 2 == pytest.approx(2.0**40, rel=1e-9)
    assert math.isfinite(m.distance_cutoff(2, math.nan))
    assert m.distance_cutoff(np.uint8(2), np.float32(0.5)) == m.distance_cutoff(2, float(np.float32(0.5)))
    assert m.distance_cutoff(True, 0.5) == m.distance_cutoff(1, 0.5)  # bool is an int


def test_distance_cutoff_argument_errors(m):
    raises(TypeError, "distance_cutoff() missing 2 required positional arguments: 'p' and 'quantile'",
           m.distance_cutoff)
    raises(TypeError, "distance_cutoff() takes 2 positional arguments but 3 were given", m.distance_cutoff, 2, 0.5, 1)
    raises(TypeError, "argument 'p': 'float' object cannot be interpreted as an integer", m.distance_cutoff, 2.0, 0.5)
    raises(TypeError, "argument 'quantile': must be real number, not str", m.distance_cutoff, 2, "0.5")
    raises(TypeError, "argument 'p': 'str' object cannot be interpreted as an integer", m.distance_cutoff, "2", "x")
    error = raises(OverflowError, None, m.distance_cutoff, -1, "x")  # p is converted first
    assert not str(error).startswith("argument")
    raises(OverflowError, None, m.distance_cutoff, 2**64, 0.5)


# ---- outlier_flags ---------------------------------------------------------------------

def test_outlier_flags(m):
    cutoff = m.distance_cutoff(2, 0.975)
    assert m.outlier_flags([], 2, 0.975) == []
    assert m.outlier_flags([math.nan, 3.0], 2, 0.975) == [False, True]
    flags = m.outlier_flags([cutoff, math.nextafter(cutoff, 9), math.inf, -math.inf, -math.nan, 0.0], 2, 0.975)
    assert flags == [False, True, True, False, False, False]
    assert all(type(f) is bool for f in flags)
    distances = np.linspace(0, 5, 41)
    expected = [bool(d > m.distance_cutoff(3, 0.9)) for d in distances]
    for sequence in (distances, distances.tolist(), tuple(distances)):
        assert m.outlier_flags(sequence, 3, 0.9) == expected
    assert m.outlier_flags(range(3), 1, 0.5) == [False, True, True]
    assert m.outlier_flags(distances=b"\x00\x05", p=1, quantile=0.9) == [False, True]


def test_outlier_flags_argument_errors(m):
    raises(TypeError, "outlier_flags() missing 3 required positional arguments: 'distances', 'p', and 'quantile'",
           m.outlier_flags)
    raises(TypeError, "outlier_flags() missing 1 required positional argument: 'quantile'", m.outlier_flags, [1.0], 2)
    raises(TypeError, "argument 'distances': 'set' object cannot be converted to 'Sequence'",
           m.outlier_flags, {1.0}, 2, 0.5)
    raises(TypeError, "argument 'distances': must be real number, not str", m.outlier_flags, [1.0, "a"], 2, 0.5)
    error = raises(TypeError, None, m.outlier_flags, "1.0", -1, "x")  # distances first
    assert str(error).startswith("argument 'distances': ")
    raises(OverflowError, None, m.outlier_flags, [1.0], -1, "x")  # then p
    raises(TypeError, "argument 'quantile': must be real number, not NoneType", m.outlier_flags, [1.0], 1, None)


# ---- classical_covariance ----------------------------------------------------------------

def test_classical_covariance(m):
    x, y = m.datasets.stackloss()
    data = np.column_stack([x, y])
    result = m.classical_covariance(data)
    assert type(result) is tuple and len(result) == 2
    mean, covariance = result
    assert mean.dtype == covariance.dtype == np.float64
    assert mean.shape == (4,) and covariance.shape == (4, 4)
    np.testing.assert_allclose(mean, data.mean(axis=0), rtol=1e-14)
    np.testing.assert_allclose(covariance, np.cov(data, rowvar=False), rtol=1e-12)
    # Fresh arrays at every call, the input untouched and read in any layout.
    again = m.classical_covariance(np.asfortranarray(data))
    assert again[0] is not mean and np.array_equal(again[0], mean) and np.array_equal(again[1], covariance)
    mean[:] = 0
    assert np.array_equal(m.classical_covariance(x=data)[0], again[0])
    assert np.array_equal(data, np.column_stack([x, y]))


def test_classical_covariance_edges(m):
    mean, covariance = m.classical_covariance(np.array([[1.0, -2.0, 3.5]]))
    assert mean.tolist() == [1.0, -2.0, 3.5]
    assert covariance.shape == (3, 3) and not covariance.any()  # divisor 1, not 0
    mean, covariance = m.classical_covariance(np.ones((4, 0)))
    assert mean.shape == (0,) and covariance.shape == (0, 0)
    mean, covariance = m.classical_covariance(np.array([[1.0, math.nan], [3.0, 1.0]]))
    assert mean[0] == 2.0 and math.isnan(mean[1]) and covariance[0, 0] == 2.0 and math.isnan(covariance[1, 1])


@pytest.mark.parametrize("shape", [(0, 3), (0, 0)])
def test_classical_covariance_of_no_rows_is_an_error(m, shape):
    error = raises(m.RobustError, "insufficient data: needed 1, got 0", m.classical_covariance, np.ones(shape))
    assert error.args == ("insufficient data: needed 1, got 0",)


def test_classical_covariance_refuses_other_arrays(m):
    for x, qualname in [(np.ones(3), "ndarray"), (np.ones((2, 2), dtype=np.int32), "ndarray"),
                        ([[1.0, 2.0]], "list"), (np.ones((2, 2, 2)), "ndarray")]:
        raises(TypeError, f"argument 'x': '{qualname}' object cannot be converted to '{ARRAY_2D}'",
               m.classical_covariance, x)
    raises(TypeError, "classical_covariance() missing 1 required positional argument: 'x'", m.classical_covariance)


# ---- mahalanobis_distances ---------------------------------------------------------------

@pytest.fixture(scope="module")
def data():
    rng = np.random.default_rng(8)
    return rng.normal(size=(30, 3)) @ np.array([[2.0, 0.0, 0.0], [0.5, 1.0, 0.0], [0.3, -0.4, 0.7]])


def test_mahalanobis_distances(m, data):
    loc = [0.1, -0.2, 0.3]
    scatter = np.cov(data, rowvar=False)
    distances = m.mahalanobis_distances(data, loc, scatter)
    assert type(distances) is np.ndarray and distances.dtype == np.float64 and distances.shape == (30,)
    centred = data - np.array(loc)
    expected = np.sqrt(np.einsum("ij,jk,ik->i", centred, np.linalg.inv(scatter), centred))
    np.testing.assert_allclose(distances, expected, rtol=1e-10)
    # The identity gives Euclidean distances; a row at the location is at 0.
    euclid = m.mahalanobis_distances(x=data, loc=np.zeros(3), scatter=np.eye(3))
    np.testing.assert_allclose(euclid, np.linalg.norm(data, axis=1), rtol=1e-14)
    assert m.mahalanobis_distances(np.array([loc]), tuple(loc), scatter).tolist() == [0.0]
    # Only the lower triangle and the diagonal are read.
    skewed = np.tril(scatter) + np.triu(np.full((3, 3), 99.0), 1)
    assert np.array_equal(m.mahalanobis_distances(data, loc, skewed), distances)
    # No rows: no distances, once the scatter passes.
    assert m.mahalanobis_distances(np.ones((0, 3)), loc, scatter).shape == (0,)


def test_mahalanobis_distances_rows_with_nan(m, data):
    x = data.copy()
    x[4, 1] = math.nan
    distances = m.mahalanobis_distances(x, [0.0] * 3, np.eye(3))
    assert math.isnan(distances[4])
    assert np.array_equal(np.delete(distances, 4), np.linalg.norm(np.delete(data, 4, axis=0), axis=1))


MISMATCH = "dimension mismatch: expected length {}, got {}"
SINGULAR = "design matrix is singular or rank-deficient"
MAHALANOBIS_ERRORS = [
    ("short location", [0.0] * 2, np.eye(3), MISMATCH.format(3, 2)),
    ("2 x 3 scatter", [0.0] * 3, np.ones((2, 3)), MISMATCH.format(3, 2)),
    ("3 x 2 scatter", [0.0] * 3, np.ones((3, 2)), MISMATCH.format(3, 2)),
    ("2 x 2 scatter", [0.0] * 3, np.eye(2), MISMATCH.format(3, 2)),
    ("location before scatter", [0.0] * 2, np.ones((2, 3)), MISMATCH.format(3, 2)),
    ("long location", [0.0] * 4, np.eye(3), MISMATCH.format(3, 4)),
    ("zero row", [0.0] * 3, np.diag([1.0, 0.0, 1.0]), SINGULAR),
    ("negative", [0.0] * 3, np.diag([1.0, 1.0, -1.0]), SINGULAR),
    ("NaN", [0.0] * 3, np.diag([1.0, math.nan, 1.0]), SINGULAR),
]


@pytest.mark.parametrize("loc, scatter, message", [c[1:] for c in MAHALANOBIS_ERRORS],
                         ids=[c[0] for c in MAHALANOBIS_ERRORS])
def test_mahalanobis_distances_errors(m, data, loc, scatter, message):
    error = raises(m.RobustError, message, m.mahalanobis_distances, data, loc, scatter)
    assert error.args == (message,)
    raises(m.RobustError, message, m.mahalanobis_distances, data[:0], loc, scatter)


def test_mahalanobis_distances_argument_errors(m, data):
    eye = np.eye(3)
    raises(TypeError, "mahalanobis_distances() missing 1 required positional argument: 'scatter'",
           m.mahalanobis_distances, data, [0.0] * 3)
    raises(TypeError, f"argument 'x': 'list' object cannot be converted to '{ARRAY_2D}'",
           m.mahalanobis_distances, data.tolist(), "abc", [1])
    error = raises(TypeError, None, m.mahalanobis_distances, data, "abc", [1])  # loc before scatter
    assert str(error).startswith("argument 'loc': ")
    raises(TypeError, "argument 'loc': 'dict' object cannot be converted to 'Sequence'",
           m.mahalanobis_distances, data, {}, eye)
    raises(TypeError, f"argument 'scatter': 'ndarray' object cannot be converted to '{ARRAY_2D}'",
           m.mahalanobis_distances, data, [0.0] * 3, np.ones(9))
    raises(TypeError, f"argument 'scatter': 'list' object cannot be converted to '{ARRAY_2D}'",
           m.mahalanobis_distances, data, [0.0] * 3, eye.tolist())
    raises(TypeError, f"argument 'x': 'ndarray' object cannot be converted to '{ARRAY_2D}'",
           m.mahalanobis_distances, data.astype(np.float32), [0.0] * 3, eye)
