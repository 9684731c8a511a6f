"""Shared fixtures. Run with PYTHONPATH pointing at the directory that holds
the built _tolvane_py extension module."""

import os
import subprocess
import sys
import textwrap

import pytest


# Under AddressSanitizer a refused `operator new` aborts the process instead of
# throwing, so the tests that provoke one deliberately cannot run there.
_ABORT_UNDER_SANITIZER = {"test_allocation_failure_is_a_memory_error"}


def pytest_collection_modifyitems(config, items):
    if os.environ.get("TOLVANE_SANITIZED"):
        skip = pytest.mark.skip(reason="a refused allocation aborts under AddressSanitizer")
        for item in items:
            if item.originalname in _ABORT_UNDER_SANITIZER:
                item.add_marker(skip)


@pytest.fixture(scope="session")
def m():
    import _tolvane_py

    return _tolvane_py


@pytest.fixture
def run_python(tmp_path):
    """Runs a fresh interpreter on `code` (so process-wide state starts empty)."""

    def run(code, extra_path=None):
        env = dict(os.environ)
        if extra_path is not None:
            env["PYTHONPATH"] = os.pathsep.join([str(extra_path), env.get("PYTHONPATH", "")])
        return subprocess.run(
            [sys.executable, "-c", textwrap.dedent(code)],
            capture_output=True,
            text=True,
            env=env,
            cwd=str(tmp_path),
            timeout=120,
        )

    return run
