"""Errors: RobustError, the internal-fault exception PanicException, and
allocation failures surfacing as MemoryError."""

import pytest


def test_robust_error_class(m):
    cls = m.RobustError
    assert issubclass(cls, ValueError)
    assert cls.__bases__ == (ValueError,)
    assert cls.__module__ == "tolvane_py"
    assert cls.__name__ == "RobustError"
    assert cls.__qualname__ == "RobustError"


def test_library_error_surfaces_as_robust_error(m):
    with pytest.raises(ValueError) as info:
        m.qn().scale([])
    error = info.value
    assert type(error) is m.RobustError
    assert error.args == ("insufficient data: needed 2, got 0",)
    assert str(error) == "insufficient data: needed 2, got 0"
    assert error.__cause__ is None


def test_robust_error_message_with_unicode(m):
    with pytest.raises(m.RobustError) as info:
        m.hampel(float("nan"), 1.0, 2.0)
    assert info.value.args == ("invalid tuning constant: NaN",)


FAKE_NUMPY = """
import _tolvane_py
try:
    _tolvane_py.datasets.stackloss()
    print("NO FAULT")
except Exception as error:
    print("CAUGHT AS EXCEPTION", type(error).__name__)
except BaseException as error:
    cls = type(error)
    print("BASE", cls.__name__, [base.__name__ for base in cls.__bases__])
    print("ARGS", len(error.args), error.args[0].startswith("Failed to access NumPy array API capsule"))
    # The same class at the next fault, and the module keeps working.
    try:
        _tolvane_py.datasets.stars_cyg()
    except BaseException as again:
        print("SAME CLASS", type(again) is cls)
    print("STILL WORKS", repr(_tolvane_py.huber()))
"""


@pytest.mark.parametrize("fake_numpy", [
    "",  # no __version__
    "__version__ = '2.1.0'\n",  # no numpy.lib
])
def test_unobtainable_numpy_table_is_a_panic_not_an_exception(run_python, tmp_path, fake_numpy):
    fake = tmp_path / "fake" / "numpy"
    fake.mkdir(parents=True)
    (fake / "__init__.py").write_text(fake_numpy)
    result = run_python(FAKE_NUMPY, extra_path=fake.parent)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == "BASE PanicException ['BaseException']"
    assert lines[1] == "ARGS 1 True"
    assert lines[2] == "SAME CLASS True"
    assert lines[3] == "STILL WORKS Huber(k=1.345)"
    # The diagnostic block on standard error.
    assert "internal fault on thread" in result.stderr
    assert "Failed to access NumPy array API capsule" in result.stderr
    assert "backtrace" in result.stderr


def _overcommit_always():
    try:
        with open("/proc/sys/vm/overcommit_memory") as f:
            return f.read().strip() == "1"
    except OSError:
        return True


@pytest.mark.skipif(_overcommit_always(), reason="the kernel may grant the allocation and then thrash")
def test_allocation_failure_is_a_memory_error(m):
    # Broadcast views of 2^40 rows cost nothing, but the design matrix copied
    # out of them would need 16 TB, which the allocator refuses at once (unless
    # the kernel overcommits always).
    import numpy as np

    x = np.broadcast_to(np.float64(1.0), (1 << 40, 2))
    y = np.broadcast_to(np.float64(1.0), (1 << 40,))
    with pytest.raises(MemoryError):
        m.MEstimator().fit(x, y)
    assert m.qn().scale([1.0, 2.0, 4.0]) > 0
