"""A short slice of the seeded fuzzer (fuzz_surface.py) over the whole module:
every outcome must be a return or a documented exception, and the walk must
reach every callable of the module and of the objects it returns. The
sanitizer build runs a longer slice; TOLVANE_FUZZ_CALLS sets the slice here."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

import fuzz_surface

CALLS = int(os.environ.get("TOLVANE_FUZZ_CALLS", "4000"))


def test_fuzzed_calls_return_or_raise_documented_errors(m):
    stats = {}
    for seed in (11, 12):
        # A fresh interpreter: a crash must fail this test, not end the test run.
        command = [sys.executable, str(Path(fuzz_surface.__file__)), "--seed", str(seed), "--calls", str(CALLS)]
        child = subprocess.run(command + ["--json"], capture_output=True, text=True, timeout=600)
        assert child.returncode == 0, f"{' '.join(command)} --trace\n{child.stderr[-5000:]}"
        summary = json.loads(child.stdout)
        assert summary["failures"] == []
        for name, counts in summary["stats"].items():
            stats[name] = [a + b for a, b in zip(stats.get(name, [0, 0, 0]), counts)]
    top, members = fuzz_surface.walk_surface(m)
    # Every class's members were reached through instances the module made.
    unreached = [e.name for e in top + [e for ms in members.values() for e in ms] if e.name not in stats]
    assert unreached == []
    # And not only through refused arguments: most callables also returned.
    returned = [name for name, (calls, returns, _) in stats.items() if returns]
    assert len(returned) >= 0.8 * len(stats)


def test_walk_finds_every_public_callable_and_member(m):
    top, members = fuzz_surface.walk_surface(m)
    names = {e.name for e in top}
    public = {f"datasets.{n}" for n in m.datasets.__all__}
    public |= {n for n in m.__all__ if callable(getattr(m, n)) and getattr(m, n) is not m.RobustError}
    assert names == public
    for cls, entries in members.items():
        found = {e.name.split(".", 1)[1] for e in entries}
        declared = {k for k, v in vars(cls).items() if not k.startswith("__") and type(v).__name__ in
                    ("getset_descriptor", "method_descriptor")}
        assert found - {"__repr__"} == declared
        assert ("__repr__" in found) == ("__repr__" in vars(cls))
