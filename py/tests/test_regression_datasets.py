"""The high-breakdown fits on the two built-in datasets find their well-known
outliers (rows counted from 1), which least squares does not."""

import numpy as np
import pytest

STAR_GIANTS = [11, 20, 30, 34]
STACKLOSS_OUTLIERS = [1, 3, 4, 21]


def _with_intercept(x):
    return np.column_stack([np.ones(x.shape[0]), x])


def _largest(fit, count):
    """Rows (from 1) of the `count` largest standardised absolute residuals, and
    the smallest of those standardised residuals and the largest of the rest."""
    standardised = np.abs(fit.residuals) / fit.scale
    order = np.argsort(-standardised, kind="stable")
    rows = sorted(int(i) + 1 for i in order[:count])
    return rows, standardised[order[count - 1]], standardised[order[count]]


@pytest.mark.parametrize("estimator", ["MMEstimator", "Lts", "SEstimator"])
def test_star_cluster_giants(m, estimator):
    x, y = m.datasets.stars_cyg()
    fit = getattr(m, estimator)().fit(_with_intercept(x), y)
    rows, weakest_giant, strongest_other = _largest(fit, 4)
    assert rows == STAR_GIANTS
    assert weakest_giant > 5.0 and weakest_giant > strongest_other + 1.5
    assert fit.coefficients[1] > 2.0  # the main sequence rises


def test_star_cluster_least_squares_is_carried_by_the_giants(m):
    x, y = m.datasets.stars_cyg()
    fit = m.MEstimator("l2").fit(_with_intercept(x), y)
    assert fit.coefficients[1] < 0
    assert _largest(fit, 4)[0] != STAR_GIANTS


def test_star_cluster_mm_downweights_the_giants(m):
    x, y = m.datasets.stars_cyg()
    weights = m.MMEstimator().fit(_with_intercept(x), y).weights
    giants = np.array(STAR_GIANTS) - 1
    assert np.all(weights[giants] == 0.0)
    assert np.median(np.delete(weights, giants)) > 0.8


def test_stackloss_s_fit_flags_the_four_outliers(m):
    x, y = m.datasets.stackloss()
    fit = m.SEstimator().fit(_with_intercept(x), y)
    rows, weakest_outlier, strongest_other = _largest(fit, 4)
    assert rows == STACKLOSS_OUTLIERS
    assert weakest_outlier > 5.0 and strongest_other < 4.0
    assert np.all(fit.weights[np.array(STACKLOSS_OUTLIERS) - 1] == 0.0)
