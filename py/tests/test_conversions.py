"""Argument conversions: floats, flags and samples, with their refusals.
(No callable of the module takes a count, a seed or an array argument yet.)"""

import math

import numpy as np
import pytest


class _Floaty:
    def __float__(self):
        return 2.5


class _Indexy:
    def __index__(self):
        return 3


@pytest.mark.parametrize("value, shown", [
    (2, "2"),
    (2.0, "2"),
    (True, "1"),
    (_Floaty(), "2.5"),
    (_Indexy(), "3"),
    (np.float32(0.5), "0.5"),
    (np.int64(7), "7"),
    (1e-8, "0.00000001"),
    (1e22, "10000000000000000000000"),
])
def test_float_argument_accepts_the_interpreters_float_conversions(m, value, shown):
    assert repr(m.huber(value)) == f"Huber(k={shown})"


@pytest.mark.parametrize("value", [None, "1.0", [1.0], b"1", 1j])
def test_float_argument_refusals(m, value):
    with pytest.raises(TypeError, match=r"^argument 'k': "):
        m.huber(value)


@pytest.mark.parametrize("flag, shown", [
    (True, "true"),
    (False, "false"),
    (np.bool_(True), "true"),
    (np.bool_(False), "false"),
])
def test_flag_accepts_bool_and_numpy_bool(m, flag, shown):
    assert repr(m.sn(finite_sample_correction=flag)) == (
        f"Sn(consistency=1.1926, finite_sample_correction={shown})"
    )


@pytest.mark.parametrize("flag, qualname", [
    (1, "int"),
    (0, "int"),
    (None, "NoneType"),
    ("true", "str"),
    (1.0, "float"),
    (np.int64(1), "int64"),
])
def test_flag_refuses_everything_else(m, flag, qualname):
    with pytest.raises(TypeError) as info:
        m.qn(finite_sample_correction=flag)
    assert str(info.value) == (
        f"argument 'finite_sample_correction': '{qualname}' object cannot be converted to 'PyBool'"
    )


class _LyingLength:
    """A sequence whose __len__ claims far more items than it yields."""

    def __len__(self):
        return 2**62

    def __getitem__(self, index):
        if index >= 5:
            raise IndexError(index)
        return [1.0, 2.0, 3.0, 4.0, 100.0][index]


class _FailingLength(_LyingLength):
    def __len__(self):
        raise RuntimeError("no length")


MAD_OF_1_2_3_4_100 = 1.482602218505602


@pytest.mark.parametrize("sample", [
    [1, 2, 3, 4, 100],
    (1.0, 2.0, 3.0, 4.0, 100.0),
    range(1, 5),
    np.array([1.0, 2.0, 3.0, 4.0, 100.0]),
    np.array([1, 2, 3, 4, 100], dtype=np.int32),
    bytes([1, 2, 3, 4, 100]),
    _LyingLength(),
    _FailingLength(),
], ids=["list", "tuple", "range", "float64 array", "int32 array", "bytes", "lying len", "failing len"])
def test_sample_accepts_sequences_of_numbers(m, sample):
    # Every one of these has median absolute deviation 1.
    assert m.mad().scale(sample) == MAD_OF_1_2_3_4_100


@pytest.mark.parametrize("sample, message", [
    ({1.0, 2.0}, "argument 'data': 'set' object cannot be converted to 'Sequence'"),
    ({"a": 1.0}, "argument 'data': 'dict' object cannot be converted to 'Sequence'"),
    (iter([1.0, 2.0]), "argument 'data': 'list_iterator' object cannot be converted to 'Sequence'"),
    (3.0, "argument 'data': 'float' object cannot be converted to 'Sequence'"),
    (None, "argument 'data': 'NoneType' object cannot be converted to 'Sequence'"),
])
def test_sample_refuses_non_sequences(m, sample, message):
    with pytest.raises(TypeError) as info:
        m.mad().scale(sample)
    assert str(info.value) == message


def test_sample_refuses_a_string(m):
    for text in ("123", ""):
        with pytest.raises(TypeError, match=r"^argument 'data': "):
            m.mad().scale(text)


def test_sample_element_errors(m):
    with pytest.raises(TypeError) as info:
        m.mad().scale([1.0, "2", 3.0])
    with pytest.raises(TypeError) as reference:
        math.fabs("2")
    assert str(info.value) == "argument 'data': " + str(reference.value)

    class Broken:
        def __len__(self):
            return 3

        def __getitem__(self, index):
            if index == 1:
                raise KeyError("broken item")
            return 1.0

    with pytest.raises(KeyError, match="broken item"):
        m.mad().scale(Broken())
