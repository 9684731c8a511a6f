"""The location and regression classes and functions stand at their places in
the module's registration order (and so in its `__all__`)."""

# The whole order; names of families not built yet are simply absent.
ORDER = [
    "__version__", "RobustError",
    "Loss", "ScaleEstimator", "LocationFit", "HodgesLehmannFit", "RegressionFit", "LtsFit", "TheilSenFit",
    "ScatterFit", "McdFit", "TylerFit", "MEstimator", "SEstimator", "MMEstimator", "Lts",
    "Mcd", "Ogk", "MScatter", "Tyler",
    "least_squares", "l1", "huber", "tukey", "cauchy", "welsch", "andrews", "hampel",
    "gaussian_efficiency", "asymptotic_variance", "breakdown_point", "mad", "qn", "sn", "huber_proposal2",
    "m_location", "trimmed_mean", "winsorized_mean", "hodges_lehmann", "theil_sen",
    "mahalanobis_distances", "classical_covariance", "distance_cutoff", "outlier_flags",
    "datasets",
]
OURS = ["LocationFit", "HodgesLehmannFit", "RegressionFit", "LtsFit", "TheilSenFit",
        "MEstimator", "SEstimator", "MMEstimator", "Lts",
        "m_location", "trimmed_mean", "winsorized_mean", "hodges_lehmann", "theil_sen"]


def test_location_and_regression_names_in_registration_order(m):
    registered = m.__all__
    assert len(set(registered)) == len(registered)
    assert set(OURS) <= set(registered)
    assert set(registered) <= set(ORDER)
    assert registered == [name for name in ORDER if name in registered]


def test_functions_belong_to_the_module(m):
    for name in ("m_location", "trimmed_mean", "winsorized_mean", "hodges_lehmann", "theil_sen"):
        function = getattr(m, name)
        assert function.__name__ == name
        assert function.__module__ == "_tolvane_py"
        assert function.__self__ is m
