"""Array arguments: which NumPy arrays fit and coef_covariance accept (any
memory layout of native float64 with the right number of dimensions) and
refuse, and the read-only borrows they take in the process-wide registry."""

import ctypes
import warnings

import numpy as np
import pytest


@pytest.fixture(scope="module")
def problem(m):
    x, y = m.datasets.stackloss()
    return np.column_stack([np.ones(len(y)), x]), y


def _reference(m, x, y):
    return m.MEstimator("l2").fit(np.ascontiguousarray(x), np.ascontiguousarray(y)).coefficients


class _Subclass(np.ndarray):
    pass


def _unaligned(array):
    raw = np.zeros(array.nbytes + 1, dtype=np.uint8)
    view = raw[1:].view(np.float64).reshape(array.shape)
    view[...] = array
    assert not view.flags.aligned
    return view


def _readonly(array):
    copy = array.copy()
    copy.flags.writeable = False
    return copy


def _strided(array):
    # Every second element of a larger buffer: not contiguous in any order.
    wide = np.zeros(array.shape[:-1] + (2 * array.shape[-1],))
    wide[..., ::2] = array
    return wide[..., ::2]


ACCEPTED = [
    ("C order", lambda a: a.copy()),
    ("Fortran order", np.asfortranarray),
    ("subclass", lambda a: a.copy().view(_Subclass)),
    ("strided view", _strided),
    ("negative strides", lambda a: a[(slice(None, None, -1),) * a.ndim].copy()[(slice(None, None, -1),) * a.ndim]),
    ("read-only", _readonly),
    ("unaligned", _unaligned),
    ("native byte order spelled out", lambda a: a.astype("=f8")),
]


@pytest.mark.parametrize("make", [c[1] for c in ACCEPTED], ids=[c[0] for c in ACCEPTED])
def test_accepted_arrays(m, problem, make):
    x, y = problem
    expected = _reference(m, x, y)
    for x_arg, y_arg in ((make(x), y), (x, make(y)), (make(x), make(y))):
        assert np.array_equal(m.MEstimator("l2").fit(x_arg, y_arg).coefficients, expected)
    fit = m.MEstimator("l2").fit(x, y)
    assert np.array_equal(fit.coef_covariance(make(x)), fit.coef_covariance(x))


def test_reversed_rows_fit_the_reversed_problem(m, problem):
    x, y = problem
    flipped = m.MEstimator("l2").fit(x[::-1], y[::-1]).coefficients
    assert np.allclose(flipped, _reference(m, x, y), rtol=1e-12, atol=0)


def test_empty_arrays_reach_the_library(m):
    with pytest.raises(m.RobustError) as info:
        m.MEstimator().fit(np.zeros((0, 2)), np.zeros(0))
    assert str(info.value) == "insufficient data: needed 2, got 0"


REFUSED_X = [
    ("float32", lambda x: x.astype(np.float32), "ndarray"),
    ("big-endian", lambda x: x.astype(">f8"), "ndarray"),
    ("int64", lambda x: x.astype(np.int64), "ndarray"),
    ("complex", lambda x: x.astype(np.complex128), "ndarray"),
    ("object", lambda x: x.astype(object), "ndarray"),
    ("1-D", lambda x: x[:, 0].copy(), "ndarray"),
    ("3-D", lambda x: x[None], "ndarray"),
    ("0-D", lambda x: np.array(1.0), "ndarray"),
    ("list", lambda x: x.tolist(), "list"),
    ("matrix-like tuple", lambda x: tuple(map(tuple, x)), "tuple"),
    ("None", lambda x: None, "NoneType"),
    ("float64 scalar", lambda x: np.float64(1.0), "float64"),
]


@pytest.mark.parametrize("make, qualname", [c[1:] for c in REFUSED_X], ids=[c[0] for c in REFUSED_X])
def test_refused_designs(m, problem, make, qualname):
    x, y = problem
    bad = make(x)
    for call in (lambda: m.Lts().fit(bad, y), lambda: m.MEstimator().fit(x, y).coef_covariance(bad)):
        with pytest.raises(TypeError) as info:
            call()
        assert type(info.value) is TypeError
        assert str(info.value) == f"argument 'x': '{qualname}' object cannot be converted to 'ndarray[float64, 2-D]'"


REFUSED_Y = [
    ("float32", lambda y: y.astype(np.float32), "ndarray"),
    ("big-endian", lambda y: y.astype(">f8"), "ndarray"),
    ("2-D column", lambda y: y[:, None].copy(), "ndarray"),
    ("list", lambda y: y.tolist(), "list"),
    ("range", lambda y: range(len(y)), "range"),
]


@pytest.mark.parametrize("make, qualname", [c[1:] for c in REFUSED_Y], ids=[c[0] for c in REFUSED_Y])
def test_refused_responses(m, problem, make, qualname):
    x, y = problem
    with pytest.raises(TypeError) as info:
        m.SEstimator().fit(x, make(y))
    assert str(info.value) == f"argument 'y': '{qualname}' object cannot be converted to 'ndarray[float64, 1-D]'"


def test_x_is_converted_before_y(m, problem):
    x, y = problem
    with pytest.raises(TypeError, match=r"^argument 'x': "):
        m.MMEstimator().fit(x.tolist(), y.tolist())


def test_inputs_are_left_unchanged(m, problem):
    x, y = problem
    x_before, y_before = x.copy(), y.copy()
    for estimator in (m.MEstimator(), m.SEstimator(), m.MMEstimator(), m.Lts()):
        estimator.fit(x, y)
    assert np.array_equal(x, x_before) and np.array_equal(y, y_before)


# ---- the borrow registry ---------------------------------------------------------------
# Other extensions share it through a capsule on NumPy's multiarray module; the
# tests below act as such an extension, taking exclusive borrows.

_SHARED = ctypes.PYFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.py_object)
_RELEASE = ctypes.PYFUNCTYPE(None, ctypes.c_void_p, ctypes.py_object)


class _Registry(ctypes.Structure):
    _fields_ = [
        ("version", ctypes.c_uint64),
        ("state", ctypes.c_void_p),
        ("acquire_shared", _SHARED),
        ("acquire_exclusive", _SHARED),
        ("release_shared", _RELEASE),
        ("release_exclusive", _RELEASE),
    ]


@pytest.fixture(scope="module")
def registry(m, problem):
    m.MEstimator().fit(*problem)  # the first array argument installs it
    major = int(np.__version__.split(".")[0])
    multiarray = np._core.multiarray if major >= 2 else np.core.multiarray
    name = b"_tolvane_borrow_registry_v1"
    capsule = getattr(multiarray, name.decode())
    get_pointer = ctypes.pythonapi.PyCapsule_GetPointer
    get_pointer.restype = ctypes.c_void_p
    get_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    return _Registry.from_address(get_pointer(capsule, name))


class _Exclusive:
    def __init__(self, registry, array):
        self.registry, self.array = registry, array

    def __enter__(self):
        assert self.registry.acquire_exclusive(self.registry.state, self.array) == 0
        return self

    def __exit__(self, *exc):
        self.registry.release_exclusive(self.registry.state, self.array)


def _panics(call):
    try:
        call()
    except BaseException as error:
        assert type(error).__name__ == "PanicException"
        return error.args[0]
    raise AssertionError("no PanicException")


def test_exclusive_borrow_elsewhere_is_a_panic(m, problem, registry):
    x, y = problem
    x, y = x.copy(), y.copy()
    with _Exclusive(registry, x):
        assert "borrowed exclusively" in _panics(lambda: m.MEstimator().fit(x, y))
        # Overlapping views of the same memory conflict too.
        assert "borrowed exclusively" in _panics(lambda: m.MEstimator().fit(x[::2], y[::2]))
        fit = m.MEstimator().fit(x.copy(), y)
        assert "borrowed exclusively" in _panics(lambda: fit.coef_covariance(x[:, 1:]))
    # Released again: the same calls work.
    assert m.MEstimator().fit(x, y).breakdown_point == 0.0


def test_disjoint_memory_does_not_conflict(m, problem, registry):
    x, y = problem
    stacked = np.concatenate([x, x])
    with _Exclusive(registry, stacked[:21]):
        fit = m.MEstimator("l2").fit(stacked[21:], y)
    assert np.array_equal(fit.coefficients, _reference(m, x, y))


@pytest.mark.parametrize("call", [
    lambda m, x, y: m.Lts().fit(x, y),  # success
    lambda m, x, y: m.Lts(coverage=2.0).fit(x, y),  # library error after both borrows
    lambda m, x, y: m.Lts().fit(x, y.astype(np.float32)),  # y refused after x was borrowed
    lambda m, x, y: m.MEstimator().fit(x, y).coef_covariance(x),
], ids=["fit", "library error", "conversion error", "coef_covariance"])
def test_borrows_end_with_the_call(m, problem, registry, call):
    x, y = (a.copy() for a in problem)
    try:
        call(m, x, y)
    except (m.RobustError, TypeError):
        pass
    for array in (x, y):
        with _Exclusive(registry, array):
            pass


def test_borrow_of_x_ends_when_y_conflicts(m, problem, registry):
    x, y = (a.copy() for a in problem)
    with _Exclusive(registry, y):
        _panics(lambda: m.SEstimator().fit(x, y))
    with _Exclusive(registry, x):
        pass


def test_borrow_released_after_the_strides_changed(m, registry):
    # Converting y looks up its type's __qualname__ for the TypeError; that
    # callback changes x's strides while x is borrowed. The borrow must end
    # all the same.
    x = np.ones((4, 2))
    original = x.strides

    class _Meta(type):
        def __getattribute__(cls, name):
            if name == "__qualname__":
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore", DeprecationWarning)
                    x.strides = (8, 8)
            return type.__getattribute__(cls, name)

    class _Y(metaclass=_Meta):
        pass

    with pytest.raises(TypeError, match="cannot be converted"):
        m.Lts().fit(x, _Y())
    assert x.strides != original
    with _Exclusive(registry, x):
        pass


def test_unreadable_registry_is_a_panic(run_python):
    # A fault caused by a failed interpreter call must still raise PanicException,
    # not the interpreter's own error left pending underneath it.
    result = run_python(
        """
        import numpy as np
        import _tolvane_py
        major = int(np.__version__.split(".")[0])
        multiarray = np._core.multiarray if major >= 2 else np.core.multiarray

        def refuse(name):
            raise RuntimeError("refused " + name)

        multiarray.__getattr__ = refuse
        try:
            _tolvane_py.MEstimator().fit(np.eye(3), np.ones(3))
        except BaseException as error:
            print(type(error).__name__, error.args[0])
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == (
        "PanicException cannot read the array borrow registry: RuntimeError: refused _tolvane_borrow_registry_v1"
    )
