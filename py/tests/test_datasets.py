"""The datasets submodule: shapes, values, memory layout and fresh arrays."""

import numpy as np
import pytest

STACKLOSS = [
    (80, 27, 89, 42), (80, 27, 88, 37), (75, 25, 90, 37), (62, 24, 87, 28), (62, 22, 87, 18),
    (62, 23, 87, 18), (62, 24, 93, 19), (62, 24, 93, 20), (58, 23, 87, 15), (58, 18, 80, 14),
    (58, 18, 89, 14), (58, 17, 88, 13), (58, 18, 82, 11), (58, 19, 93, 12), (50, 18, 89, 8),
    (50, 18, 86, 7), (50, 19, 72, 8), (50, 19, 79, 8), (50, 20, 80, 9), (56, 20, 82, 15),
    (70, 20, 91, 15),
]

STARS_CYG = [
    (4.37, 5.23), (4.56, 5.74), (4.26, 4.93), (4.56, 5.74), (4.3, 5.19), (4.46, 5.46), (3.84, 4.65),
    (4.57, 5.27), (4.26, 5.57), (4.37, 5.12), (3.49, 5.73), (4.43, 5.45), (4.48, 5.42), (4.01, 4.05),
    (4.29, 4.26), (4.42, 4.58), (4.23, 3.94), (4.42, 4.18), (4.23, 4.18), (3.49, 5.89), (4.29, 4.38),
    (4.29, 4.22), (4.42, 4.42), (4.49, 4.85), (4.38, 5.02), (4.42, 4.66), (4.29, 4.66), (4.38, 4.9),
    (4.22, 4.39), (3.48, 6.05), (4.38, 4.42), (4.56, 5.1), (4.45, 5.22), (3.49, 6.29), (4.23, 4.34),
    (4.62, 5.62), (4.53, 5.1), (4.45, 5.22), (4.53, 5.18), (4.43, 5.57), (4.38, 4.62), (4.45, 5.06),
    (4.5, 5.34), (4.45, 5.34), (4.55, 5.54), (4.45, 4.98), (4.42, 4.5),
]

DATASETS = [
    ("stackloss", STACKLOSS, 3),
    ("stars_cyg", STARS_CYG, 1),
]


@pytest.mark.parametrize("name, rows, n_features", DATASETS)
def test_values_and_layout(m, name, rows, n_features):
    result = getattr(m.datasets, name)()
    assert type(result) is tuple and len(result) == 2
    x, y = result
    table = np.array(rows, dtype=np.float64)
    for array, ndim in ((x, 2), (y, 1)):
        assert type(array) is np.ndarray
        assert array.dtype == np.float64 and array.dtype.isnative
        assert array.ndim == ndim
        assert array.flags.c_contiguous and array.flags.writeable and array.flags.owndata
    assert x.shape == (len(rows), n_features)
    assert y.shape == (len(rows),)
    assert np.array_equal(x, table[:, :n_features])
    assert np.array_equal(y, table[:, n_features])


def test_giant_stars(m):
    x, y = m.datasets.stars_cyg()
    giants = [10, 19, 29, 33]
    assert x[giants, 0].tolist() == [3.49, 3.49, 3.48, 3.49]
    assert y[giants].tolist() == [5.73, 5.89, 6.05, 6.29]


@pytest.mark.parametrize("name", ["stackloss", "stars_cyg"])
def test_every_call_returns_fresh_arrays(m, name):
    function = getattr(m.datasets, name)
    x1, y1 = function()
    x1[:] = -1.0
    y1[:] = -1.0
    x2, y2 = function()
    assert x2 is not x1 and y2 is not y1
    assert not np.shares_memory(x1, x2) and not np.shares_memory(y1, y2)
    assert (x2 >= 0).all() and (y2 >= 0).all()


@pytest.mark.parametrize("name", ["stackloss", "stars_cyg"])
def test_arguments_are_refused(m, name):
    function = getattr(m.datasets, name)
    with pytest.raises(TypeError):
        function(1)
    with pytest.raises(TypeError):
        function(x=1)
