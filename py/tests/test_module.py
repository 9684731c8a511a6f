"""The module object: creation once per process, registration order, the
datasets submodule, the second-interpreter refusal and a retried failed import."""

import importlib
import sys

import pytest

REGISTERED = [
    "__version__",
    "RobustError",
    "Loss",
    "ScaleEstimator",
    "LocationFit",
    "HodgesLehmannFit",
    "RegressionFit",
    "LtsFit",
    "TheilSenFit",
    "ScatterFit",
    "McdFit",
    "TylerFit",
    "MEstimator",
    "SEstimator",
    "MMEstimator",
    "Lts",
    "Mcd",
    "Ogk",
    "MScatter",
    "Tyler",
    "least_squares",
    "l1",
    "huber",
    "tukey",
    "cauchy",
    "welsch",
    "andrews",
    "hampel",
    "gaussian_efficiency",
    "asymptotic_variance",
    "breakdown_point",
    "mad",
    "qn",
    "sn",
    "huber_proposal2",
    "m_location",
    "trimmed_mean",
    "winsorized_mean",
    "hodges_lehmann",
    "theil_sen",
    "mahalanobis_distances",
    "classical_covariance",
    "distance_cutoff",
    "outlier_flags",
    "datasets",
]


def test_reimport_returns_the_identical_module(m):
    assert importlib.import_module("_tolvane_py") is m
    # Even when the import system is asked again from scratch.
    del sys.modules["_tolvane_py"]
    try:
        again = importlib.import_module("_tolvane_py")
        assert again is m
    finally:
        sys.modules["_tolvane_py"] = m


def test_all_lists_the_registered_names_in_order(m):
    assert m.__all__ == REGISTERED
    for name in m.__all__:
        assert hasattr(m, name)


def test_module_attributes(m):
    assert m.__version__ == "0.1.0"
    assert m.__name__ == "_tolvane_py"


def test_datasets_submodule(m):
    datasets = m.datasets
    assert sys.modules["tolvane_py.datasets"] is datasets
    assert datasets.__name__ == "datasets"
    assert datasets.__all__ == ["stackloss", "stars_cyg"]
    assert datasets.stackloss.__module__ == "datasets"
    assert m.huber.__module__ == "_tolvane_py"
    assert m.huber.__self__ is m


def test_import_from_a_second_interpreter_is_refused(run_python):
    result = run_python(
        """
        import _tolvane_py, sys
        try:
            import _testcapi
        except ImportError:
            print("SKIP")
            sys.exit(0)
        code = "\\n".join([
            "import sys",
            "try:",
            "    import _tolvane_py",
            "    sys.stdout.write('IMPORTED\\\\n')",
            "except ImportError as error:",
            "    sys.stdout.write('REFUSED ' + type(error).__name__ + '\\\\n')",
        ])
        sys.stdout.flush()
        _testcapi.run_in_subinterp(code)
        sys.stdout.flush()
        # The first interpreter keeps its module.
        import importlib
        print("MAIN", importlib.import_module("_tolvane_py") is _tolvane_py)
        """
    )
    if result.stdout.startswith("SKIP"):
        pytest.skip("no _testcapi in this interpreter")
    assert result.returncode == 0, result.stderr
    assert "REFUSED ImportError" in result.stdout, result.stdout + result.stderr
    assert "IMPORTED" not in result.stdout
    assert "MAIN True" in result.stdout


def test_a_failed_module_body_runs_again_on_the_next_import(run_python):
    # The body's last step imports sys; make that fail once.
    result = run_python(
        """
        import builtins
        real_import = builtins.__import__
        blocked = [True]

        def guarded(name, *args, **kwargs):
            if name == "sys" and blocked[0]:
                blocked[0] = False
                raise ImportError("blocked for the test")
            return real_import(name, *args, **kwargs)

        builtins.__import__ = guarded
        try:
            import _tolvane_py
            print("FIRST IMPORT SUCCEEDED")
        except ImportError as error:
            print("FIRST", error)
        builtins.__import__ = real_import
        import sys
        assert "_tolvane_py" not in sys.modules
        import _tolvane_py
        print("SECOND", len(_tolvane_py.__all__), len(set(_tolvane_py.__all__)))
        print("SAME", __import__("_tolvane_py") is _tolvane_py)
        print("HUBER", repr(_tolvane_py.huber()))
        """
    )
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "FIRST blocked for the test"
    n = len(REGISTERED)
    assert lines[1] == f"SECOND {n} {n}"
    assert lines[2] == "SAME True"
    assert lines[3] == "HUBER Huber(k=1.345)"
