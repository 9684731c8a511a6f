"""Seeded fuzzing of the whole Python surface of _tolvane_py.

The surface is found by walking the module (`__all__`, submodules, and every
method, getter and representation of each class), so a class registered later
is covered without being named here. Calls get hostile arguments: edge floats,
arrays of every dtype, order and stride, sequences and numbers whose
`__len__`/`__iter__`/`__float__`/`__index__` raise or call back into the module,
types whose `__qualname__` calls back, results of earlier calls, and calls made
from other threads; instances are pickled, copied and poked. Every outcome must
be a return or an exception of the kinds the module documents; anything else,
a crash included, is a failure.

    python fuzz_surface.py --seed 3 [--calls N] [--trace]   # one seed, in process
    python fuzz_surface.py --seeds 1-500 --seconds 600 [--jobs 3]  # a fresh process per seed

Run it with the module to test on PYTHONPATH. In the multi-seed form it stops at
the first failing seed and prints the command that repeats it.
"""

import argparse
import ast
import copy
import faulthandler
import gc
import itertools
import json
import operator
import os
import pickle
import random
import subprocess
import sys
import threading
import time
import types
import warnings
import weakref

import numpy as np

import _tolvane_py as m


class Hostile(Exception):
    """Raised on purpose by the hostile argument objects; must pass through unchanged."""


class Failure(AssertionError):
    pass


# What a call may raise. RobustError is a ValueError. PanicException (a
# BaseException) is documented only for the cases of `documented_panic`.
ALLOWED = (TypeError, ValueError, OverflowError, MemoryError, NotImplementedError, Hostile)
# Instances bound to the thread that made them; elsewhere every use panics.
THREAD_BOUND = {"RegressionFit"}
UNSENDABLE_USE = "is unsendable, but sent to another thread"
UNSENDABLE_DROP = "is unsendable, but is being dropped on another thread"
MAX_DEPTH = 2  # nesting of calls made from inside argument conversions
POOL_PER_TYPE = 6
SEED_TIMEOUT = 300  # a seed runs for seconds; one still running after this has hung


# --- The surface -----------------------------------------------------------


class Param:
    def __init__(self, name, default, required, keyword_only):
        self.name, self.default, self.required, self.keyword_only = name, default, required, keyword_only


class Entry:
    """One callable of the surface. `kind` is function, class, method, noargs, getter or repr;
    `params` is None when the signature is unknown (classes on 3.9)."""

    def __init__(self, name, kind, target, params, owner=None):
        self.name, self.kind, self.target, self.params, self.owner = name, kind, target, params, owner


def parse_signature(text):
    if not text:
        return None
    text = text.replace("$self, ", "").replace("$self", "").replace("$type, ", "").replace("$module, ", "")
    try:
        args = ast.parse(f"def f{text}: pass").body[0].args
    except SyntaxError:
        return None
    params = []
    positional = args.args
    first_default = len(positional) - len(args.defaults)
    for i, arg in enumerate(positional):
        default = ast.literal_eval(args.defaults[i - first_default]) if i >= first_default else None
        params.append(Param(arg.arg, default, i < first_default, False))
    for arg, default in zip(args.kwonlyargs, args.kw_defaults):
        params.append(Param(arg.arg, None if default is None else ast.literal_eval(default), default is None, True))
    return params


def walk_surface(module):
    """Module-level entries, and the member entries of each class (by class)."""
    top, members = [], {}

    def add_module(mod, prefix):
        for name in mod.__all__:
            obj = getattr(mod, name)
            if isinstance(obj, types.ModuleType):
                add_module(obj, f"{prefix}{name}.")
            elif isinstance(obj, type):
                if issubclass(obj, BaseException):
                    continue
                top.append(Entry(prefix + name, "class", obj, parse_signature(obj.__dict__.get("__text_signature__")
                                                                              or getattr(obj, "__text_signature__", None))))
                members[obj] = class_members(obj)
            elif callable(obj):
                top.append(Entry(prefix + name, "function", obj, parse_signature(obj.__text_signature__)))

    add_module(module, "")
    return top, members


def class_members(cls):
    found = []
    for name, attr in vars(cls).items():
        label = f"{cls.__name__}.{name}"
        if name == "__repr__":
            found.append(Entry(label, "repr", repr, [], cls))
        elif name.startswith("__"):
            continue
        elif type(attr).__name__ == "getset_descriptor":
            found.append(Entry(label, "getter", name, [], cls))
        elif type(attr).__name__ == "method_descriptor":
            params = parse_signature(attr.__text_signature__)
            found.append(Entry(label, "noargs" if params == [] else "method", attr, params, cls))
    return found


def is_panic(exc):
    return type(exc).__name__ == "PanicException" and not isinstance(exc, Exception)


# --- Hostile values --------------------------------------------------------

EDGE_FLOATS = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0, 1.345, 1e-300, 5e-324, -5e-324, 2.2250738585072014e-308,
               1.7976931348623157e308, -1.7976931348623157e308, float("inf"), float("-inf"), float("nan"),
               1 - 2**-53, 1 + 2**-52, 1e16, -1e16, 3.0, 0.25, 0.75, 0.9999999999999999]
EDGE_INTS = [0, 1, 2, 3, 5, -1, -2**63, 2**63 - 1, 2**63, 2**64 - 1, 2**64, 10**400, -10**400, True, False]
NAMES = ["huber", "tukey", "least_squares", "l1", "cauchy", "welsch", "andrews", "hampel", "mad", "qn", "sn",
         "huber_proposal2", "bisquare", "HUBER", " mad", "", "\x00", "\ud800", "é" * 3, "x" * 10000]
DTYPES = ["f8", ">f8", "<f8", "f4", "f2", "i1", "i2", "i4", "i8", "u1", "u8", "?", "c8", "c16", "O", "U3", "S3",
          "M8[s]", "m8[s]", "V8", [("a", "f8")], [("a", "f8"), ("b", "i4")]]
if hasattr(np, "longdouble"):
    DTYPES.append("g")


class FloatArraySubclass(np.ndarray):
    pass


class HostileMeta(type):
    """A type whose `__qualname__` (read for conversion messages) runs a callback."""

    def __getattribute__(cls, name):
        if name == "__qualname__":
            ctx = type.__getattribute__(cls, "_ctx")
            if ctx is not None:
                ctx.callback("qualname")
                if ctx.rng.random() < 0.2:
                    raise Hostile("qualname")
                if ctx.rng.random() < 0.1:
                    return 42
        return super().__getattribute__(name)


class HostileNumber(metaclass=HostileMeta):
    """A number whose conversions call back into the module, raise, or lie."""

    _ctx = None

    def __init__(self, ctx, value, mode):
        self.ctx, self.value, self.mode = ctx, value, mode

    def _convert(self, how):
        self.ctx.callback(how)
        if self.mode == "raise":
            raise Hostile(how)
        if self.mode == "type_error":
            raise TypeError(how)
        if self.mode == "chained":
            try:
                raise KeyError("inner")
            except KeyError as inner:
                raise TypeError(how) from inner
        if self.mode == "wrong_type":
            return "not a number"
        if self.mode == "float_subclass" and how == "float":
            return type("FloatSub", (float,), {})(self.value)
        return self.value

    def __float__(self):
        value = self._convert("float")
        return float(value) if isinstance(value, int) and not isinstance(value, bool) else value

    def __index__(self):
        value = self._convert("index")
        return int(value) if isinstance(value, float) and value == value and abs(value) != float("inf") else value


class HostileBool(HostileNumber):
    def __bool__(self):
        self.ctx.callback("bool")
        if self.mode == "raise":
            raise Hostile("bool")
        return self.value


class HostileSequence(metaclass=HostileMeta):
    """A sequence whose length, items and iteration misbehave on request."""

    _ctx = None

    def __init__(self, ctx, items, mode):
        self.ctx, self.items, self.mode = ctx, list(items), mode

    def __len__(self):
        self.ctx.callback("len")
        if self.mode == "len_raises":
            raise Hostile("len")
        if self.mode == "len_lies":
            return 2**40
        if self.mode == "len_negative":
            return -5
        return len(self.items)

    def __getitem__(self, i):
        self.ctx.callback("getitem")
        if self.mode == "item_raises" and i >= len(self.items) // 2:
            raise Hostile("getitem")
        if self.mode == "grows" and len(self.items) < 200:
            self.items.append(1.0)
        return self.items[i]

    def __iter__(self):
        if self.mode == "iter_raises":
            raise Hostile("iter")
        if self.mode == "iter_stops_raising":
            return self._raising_iter()
        return iter(self.items) if self.mode != "grows" else (self[i] for i in range(len(self.items)))

    def _raising_iter(self):
        yield from self.items[: len(self.items) // 2]
        self.ctx.callback("next")
        raise Hostile("next")


SEQ_MODES = ["plain", "len_raises", "len_lies", "len_negative", "item_raises", "iter_raises",
             "iter_stops_raising", "grows"]
NUM_MODES = ["plain", "raise", "type_error", "chained", "wrong_type", "float_subclass"]


# --- The fuzzer ------------------------------------------------------------


class Fuzzer:
    def __init__(self, seed, trace=False):
        self.seed = seed
        self.main_rng = random.Random(seed)
        self.main_np_rng = np.random.default_rng(seed)
        self.trace = trace
        self.top, self.members = walk_surface(m)
        self.classes = [e.target for e in self.top if e.kind == "class"]
        self.pool = {}  # type -> [(instance, creating thread id)]
        self.values = []  # arrays and floats returned by earlier calls
        self.stats = {}  # entry name -> [calls, returns, exceptions]
        self.reasons = {}  # entry, exception and message start -> count
        self.failures = []
        self.lock = threading.RLock()  # guards the pool and the statistics across threads
        self.local = threading.local()
        self.unraisable_drops = 0
        self.tokens = itertools.count()
        self.good_kinds = {}  # (callable, parameter) -> data kinds that gave a return

    # Each thread draws from its own generator, seeded by the thread that started it.
    @property
    def rng(self):
        return getattr(self.local, "rng", None) or self.main_rng

    @property
    def np_rng(self):
        return getattr(self.local, "np_rng", None) or self.main_np_rng

    def thread_token(self):
        # Python reuses thread idents; the module never reuses its thread identifiers.
        token = getattr(self.local, "token", None)
        if token is None:
            with self.lock:
                token = self.local.token = next(self.tokens)
        return token

    # Per thread: the nesting depth, the arrays of the call being made and the data
    # kinds given to its parameters ((callable, parameter) -> kind).
    def depth(self):
        return getattr(self.local, "depth", 0)

    @property
    def call_arrays(self):
        return getattr(self.local, "call_arrays", [])

    @call_arrays.setter
    def call_arrays(self, arrays):
        self.local.call_arrays = arrays

    @property
    def kinds(self):
        return getattr(self.local, "kinds", {})

    @kinds.setter
    def kinds(self, kinds):
        self.local.kinds = kinds

    def fail(self, message):
        with self.lock:
            self.failures.append(f"seed {self.seed}: {message}")

    def count(self, name, slot):
        with self.lock:
            self.stats.setdefault(name, [0, 0, 0])[slot] += 1

    def remember(self, result):
        with self.lock:
            if type(result) in self.members:
                bucket = self.pool.setdefault(type(result), [])
                item = (result, self.thread_token())
                if len(bucket) < POOL_PER_TYPE:
                    bucket.append(item)
                else:
                    bucket[self.rng.randrange(POOL_PER_TYPE)] = item
            elif isinstance(result, (np.ndarray, float, list)) and len(self.values) < 64:
                self.values.append(result)

    # Values.
    def shape_context(self):
        rng = self.rng
        n = rng.choice([0, 1, 2, 3, 5, 8, 12, 12, 20, 20, 30, 40])
        p = rng.choice([0, 1, 1, 2, 2, 3, 4])
        return n, p

    def float_array(self, shape):
        kind = self.rng.random()
        if kind < 0.6:
            a = self.np_rng.standard_normal(shape) * self.rng.choice([1.0, 1e-3, 1e6])
        elif kind < 0.75:
            a = self.np_rng.integers(-3, 4, size=shape)  # ties
        elif kind < 0.85:
            a = np.full(shape, self.rng.choice(EDGE_FLOATS))
        else:
            a = self.np_rng.choice(np.array(EDGE_FLOATS), size=shape)
        a = np.array(a, dtype=np.float64)
        if a.size and self.rng.random() < 0.2:
            flat = a.reshape(-1)
            flat[self.rng.randrange(flat.size)] = self.rng.choice(EDGE_FLOATS)
        return a

    DATA_KINDS = ("matrix", "matrix_with_extra_column", "vector", "row", "list", "square", "scalar")

    def plausible_data(self, shape, key):
        """Data of a kind that made this parameter of this callable work before, or any kind."""
        n, p = shape
        known = self.good_kinds.get(key)
        if known and self.rng.random() < 0.8:
            kind = self.rng.choice(known)
        else:
            kind = self.rng.choices(self.DATA_KINDS, (7, 1, 7, 2, 2, 2, 2))[0]
        self.kinds[key] = kind
        if kind == "matrix":
            return self.float_array((n, p))
        if kind == "matrix_with_extra_column":
            return self.float_array((n, p + 1))
        if kind == "vector":
            return self.float_array((n,))
        if kind == "row":
            return self.float_array((p,))
        if kind == "list":
            return list(self.float_array((n,)))
        if kind == "square":
            a = self.float_array((p, p))
            return a @ a.T + np.eye(p) if self.rng.random() < 0.7 else a  # mostly positive definite
        return self.rng.choice(EDGE_FLOATS)

    def strange_array(self, shape):
        rng = self.rng
        base = self.float_array(shape if rng.random() < 0.7 else rng.choice([(), (0,), (3, 0), (2, 2, 2), (1, 1)]))
        how = rng.randrange(12)
        if how == 0:
            dtype = np.dtype(rng.choice(DTYPES))
            try:
                return base.astype(dtype)
            except (TypeError, ValueError):
                return np.zeros(base.shape, dtype)
        if how == 1:
            return np.asfortranarray(base)
        if how == 2 and base.ndim >= 1:
            return np.repeat(base, 2, axis=0)[::2]  # strided
        if how == 3 and base.ndim >= 1:
            return base[::-1]
        if how == 4:
            return base.T
        if how == 5 and base.ndim >= 1 and base.shape[0] > 0:
            return np.broadcast_to(base[:1], base.shape)  # zero stride, read-only
        if how == 6:
            base.setflags(write=False)
            return base
        if how == 7:  # misaligned
            raw = np.zeros(base.size * 8 + 1, np.uint8)
            a = raw[1:].view(np.float64).reshape(base.shape)
            a[...] = base
            return a
        if how == 8:
            return base.view(FloatArraySubclass)
        if how == 9:
            return np.ma.masked_array(base, mask=np.zeros(base.shape, bool))
        if how == 10:
            objs = np.empty(base.shape, object)
            for i in np.ndindex(base.shape):
                objs[i] = self.hostile_number()
            return objs
        return base.view(base.dtype.newbyteorder())  # byte-swapped

    def hostile_number(self):
        value = self.rng.choice(EDGE_FLOATS + EDGE_INTS)
        cls = HostileBool if self.rng.random() < 0.2 else HostileNumber
        return cls(self, value, self.rng.choice(NUM_MODES))

    def pooled(self, kinds=None):
        with self.lock:
            buckets = [b for t, b in self.pool.items() if b and (kinds is None or t.__name__ in kinds)]
            if not buckets:
                return None
            return self.rng.choice(self.rng.choice(buckets))[0]

    def value(self, param, shape, owner=""):
        """An argument for `param`: mostly plausible for its name and default, often hostile."""
        rng = self.rng
        name = param.name if param else ""
        default = param.default if param else None
        # Required parameters are plausible more often, so calls with several still get through.
        if rng.random() < (0.7 if param is not None and param.required else 0.55):
            if name in ("loss", "s_loss", "m_loss"):
                return rng.choice([None, rng.choice(NAMES[:8]), self.pooled({"Loss"}) or "huber"])
            if name == "scale" and default is None and param and not param.required:
                return rng.choice([None, rng.choice(NAMES[8:12]), self.pooled({"ScaleEstimator"}) or "mad"])
            if name == "location" and default is None and param and not param.required:
                return rng.choice([None, self.float_array((shape[1],))])
            if isinstance(default, bool):
                return rng.choice([True, False, np.bool_(rng.random() < 0.5)])
            if isinstance(default, int):
                if name.startswith(("n_", "max_")):
                    return rng.choice([1, 2, 3, 5, 10, 30])
                return rng.choice([0, 1, 2, 3, 7, 2**32, 2**64 - 1])
            if isinstance(default, float) or name in ("alpha", "quantile", "r", "k", "c", "a", "b", "tol",
                                                      "delta", "coverage", "consistency"):
                return rng.choice([default if isinstance(default, float) else 0.5, rng.random(), 0.1, 0.9, 0.975,
                                   rng.choice(EDGE_FLOATS)])
            if name in ("p", "seed"):
                return rng.choice([1, 2, 3, None])
            if param is not None and param.required:
                return self.plausible_data(shape, (owner, name))
        return self.hostile_value(shape, name)

    def value_for(self, param, shape, owner):
        value = self.value(param, shape, owner)
        if param.name.startswith(("n_", "max_")):
            # Work sizes (iteration limits, subsample counts) stay small: a huge
            # valid one only makes a call run for hours.
            inner = value.value if isinstance(value, HostileNumber) else value  # its __index__ truncates floats
            try:
                huge = 10**5 < (inner if isinstance(inner, float) else operator.index(inner)) < 2**64
            except TypeError:
                huge = False
            if huge:
                value = 2**64
        return value

    def hostile_value(self, shape, name=""):
        rng = self.rng
        n = shape[0]
        pick = rng.randrange(20)
        if pick < 3:
            return self.strange_array(shape)
        if pick == 3:
            return rng.choice(EDGE_FLOATS)
        if pick == 4:
            return rng.choice(EDGE_INTS)
        if pick == 5:
            return self.hostile_number()
        if pick == 6:
            return HostileSequence(self, self.float_array((n,)), rng.choice(SEQ_MODES))
        if pick == 7:
            items = list(self.float_array((n,)))
            if items:
                items[rng.randrange(len(items))] = rng.choice(
                    [self.hostile_number(), "1.5", None, [1.0], np.float32(2.0), 10**400])
            return rng.choice([items, tuple(items)])
        if pick == 8:
            return rng.choice([range(n), range(-n, n, 3), bytes(range(min(n, 255))), bytearray(b"\x01\x02"),
                               memoryview(b"\x00\x01"), b"", "1.0", set(EDGE_FLOATS[:3]), {1.0: 2.0}, [], ()])
        if pick == 9:
            return rng.choice(NAMES)
        if pick == 10:
            return rng.choice([None, object(), type, m, m.RobustError("x"), lambda: 1.0, Hostile])
        if pick == 11:
            cls = rng.choice(self.classes)
            return rng.choice([cls, self.pooled() or cls])
        if pick == 12:
            return self.pooled() or rng.choice(EDGE_FLOATS)
        if pick == 13 and self.values:
            return rng.choice(self.values)
        if pick == 14:
            return np.float64(rng.choice(EDGE_FLOATS)) if rng.random() < 0.5 else rng.choice(
                [np.float32(1.5), np.int64(-1), np.uint64(2**64 - 1), np.bool_(True), np.int8(3), np.complex128(1j)])
        if pick == 15:
            return rng.choice([self.float_array((n, shape[1])), self.float_array((n,))]).tolist()
        if pick == 16:
            return self.float_array(rng.choice([(n,), (n, shape[1]), (shape[1], shape[1]), ()]))
        if pick == 17:
            return np.array(rng.choice(EDGE_FLOATS))  # 0-d
        if pick == 18:
            return rng.choice([1.0 + 0j, 2**53 + 1, -0.0, float("nan")])
        return self.float_array((n,))

    # Re-entrancy: conversions of hostile objects call back into the module.
    def callback(self, where):
        rng = self.rng
        if self.depth() >= MAX_DEPTH or rng.random() < 0.6:
            return
        r = rng.random()
        if r < 0.25 and self.call_arrays:
            # Change an argument array while the call that holds it is converting others.
            a = rng.choice(self.call_arrays)
            try:
                if rng.random() < 0.5 and a.flags.writeable:
                    a[...] = float("nan")
                elif a.ndim == 2 and a.flags.c_contiguous:
                    a.shape = a.shape[::-1]
                elif a.ndim == 1 and a.size > 1:
                    a.strides = (0,)
            except (AttributeError, ValueError, TypeError):
                pass
            return
        if r < 0.3:
            gc.collect()
            return
        self.step()

    # Calls.
    def arguments(self, params, shape, owner):
        rng = self.rng
        args, kwargs = [], {}
        if params is None:  # signature unknown (classes on 3.9): a few positional and keyword guesses
            for _ in range(rng.choice([0, 0, 1, 2, 3])):
                args.append(self.value_for(Param("n_positional", None, False, False), shape, owner))
            for _ in range(rng.choice([0, 0, 1, 2])):
                name = rng.choice(["loss", "scale", "tol", "max_iter", "seed", "coverage", "n_subsamples", "n_iter",
                                   "delta", "reweight", "location", "x"])
                kwargs[name] = self.value_for(Param(name, None, False, True), shape, owner)
            return args, kwargs
        positional = True
        for param in params:
            if not param.required and rng.random() < 0.5:
                positional = False
                continue
            v = self.value_for(param, shape, owner)
            if positional and not param.keyword_only and rng.random() < 0.6:
                args.append(v)
            else:
                positional = False
                kwargs[param.name] = v
        r = rng.random()
        if r < 0.03:
            args.append(1.0)  # one too many
        elif r < 0.06:
            kwargs[rng.choice(["j", "self", "\ud800", params[0].name if params else "k"])] = 1.0
        elif r < 0.08 and args:
            args.pop()  # maybe one too few
        return args, kwargs

    def invoke(self, entry, receiver, receiver_thread):
        """Calls one entry and checks the outcome."""
        shape = self.shape_context()
        args, kwargs, kinds = [], {}, {}
        if entry.kind in ("function", "class", "method"):
            self.kinds = {}
            args, kwargs = self.arguments(entry.params, shape, entry.name)
            kinds = self.kinds
        elif entry.kind == "noargs" and self.rng.random() < 0.05:
            args = [1]
        outer_arrays = self.call_arrays
        self.call_arrays = [v for v in list(args) + list(kwargs.values()) if isinstance(v, np.ndarray)]
        if self.trace:
            on = f" on {id(receiver):#x}" if receiver is not None else ""
            print(f"[{self.seed}] {entry.name}{on} args={safe_repr(args)} kwargs={safe_repr(kwargs)}",
                  file=sys.stderr, flush=True)
        self.count(entry.name, 0)
        self.local.depth = self.depth() + 1
        try:
            if entry.kind in ("function", "class"):
                result = entry.target(*args, **kwargs)
            elif entry.kind == "getter":
                result = getattr(receiver, entry.target)
            elif entry.kind == "repr":
                result = repr(receiver)
            else:
                result = entry.target(receiver, *args, **kwargs)
        except BaseException as exc:  # noqa: B902 - every outcome is judged below
            self.local.depth -= 1
            self.count(entry.name, 2)
            with self.lock:
                reason = f"{entry.name}: {type(exc).__name__}: {str(exc)[:60]}"
                self.reasons[reason] = self.reasons.get(reason, 0) + 1
            self.call_arrays = outer_arrays
            self.learn(entry, kinds, exc)
            self.judge(entry, exc, receiver, receiver_thread, args)
            return
        self.local.depth -= 1
        self.call_arrays = outer_arrays
        self.count(entry.name, 1)
        if self.trace and type(result) in self.members:
            print(f"[{self.seed}]   -> {id(result):#x}", file=sys.stderr, flush=True)
        self.learn(entry, kinds, None)
        if entry.kind == "repr" and not isinstance(result, str):
            self.fail(f"{entry.name} returned {type(result).__name__}, not str")
        self.remember(result)

    def learn(self, entry, kinds, exc):
        """Remembers the data kinds that passed conversion: all of them after a return or
        a library error; after a refused argument, the ones before it (parameters are
        converted in signature order, and the refused one is named in its TypeError)."""
        passed = set(kinds)
        if exc is not None and not isinstance(exc, m.RobustError):
            refused = str(exc).split("'")[1] if isinstance(exc, TypeError) and str(exc).startswith("argument '") else None
            names = [p.name for p in entry.params or []]
            if refused not in names:
                return
            passed = {key for key in kinds if key[1] in names[: names.index(refused)]}
        with self.lock:
            for key in passed:
                known = self.good_kinds.setdefault(key, [])
                if kinds[key] not in known:
                    known.append(kinds[key])

    def judge(self, entry, exc, receiver, receiver_thread, args):
        if isinstance(exc, ALLOWED) or self.documented_panic(exc, receiver, receiver_thread):
            return
        if is_panic(exc) and entry.name == "classical_covariance" and str(exc) == "non-empty data":
            return
        self.fail(f"{entry.name} raised {type(exc).__module__}.{type(exc).__qualname__}: {exc!r}"
                  f" (args {safe_repr(args)})")

    def documented_panic(self, exc, receiver, receiver_thread):
        return (is_panic(exc) and receiver is not None and type(receiver).__name__ in THREAD_BOUND
                and receiver_thread != self.thread_token() and UNSENDABLE_USE in str(exc))

    def poke(self, obj, owner):
        """Object protocol on an instance: pickling, copying, weak references, attributes."""
        rng = self.rng
        ops = [
            lambda: pickle.dumps(obj, protocol=rng.randrange(pickle.HIGHEST_PROTOCOL + 1)),
            lambda: copy.copy(obj),
            lambda: copy.deepcopy(obj),
            lambda: weakref.ref(obj),
            lambda: hash(obj) == hash(obj) and obj == obj and not (obj != obj),
            lambda: setattr(obj, rng.choice(["tol", "coefficients", "x", "__class__"]), 1.0),
            lambda: delattr(obj, rng.choice(["tol", "coefficients", "name"])),
            lambda: obj.__reduce_ex__(rng.randrange(6)),
            lambda: type(obj).__new__(rng.choice(self.classes)),
            lambda: object.__new__(type(obj)),
            lambda: type(type(obj).__name__ + "Sub", (type(obj),), {}),
            lambda: (str(obj), format(obj, ""), dir(obj), obj.__sizeof__()),
        ]
        try:
            rng.choice(ops)()
        except (TypeError, AttributeError, pickle.PicklingError, copy.Error):
            pass
        except BaseException as exc:  # noqa: B902
            if self.documented_panic(exc, obj, owner):
                return
            self.fail(f"object protocol on {type(obj).__name__} raised {type(exc).__qualname__}: {exc!r}")

    def step(self):
        rng = self.rng
        r = rng.random()
        with self.lock:
            filled = [t for t, b in self.pool.items() if b]
            if r >= 0.4 and filled:
                t = rng.choice(filled)
                obj, owner = rng.choice(self.pool[t])
        if r < 0.4 or not filled:
            self.invoke(rng.choice(self.top), None, None)
        elif r < 0.93 and self.members[t]:
            self.invoke(rng.choice(self.members[t]), obj, owner)
        elif r < 0.97:
            self.poke(obj, owner)
        else:
            self.invoke(rng.choice(self.top), None, None)

    def on_threads(self, count, steps, drop=None):
        """Runs steps on `count` other threads at once, where thread-bound instances must
        refuse use; `drop` hands the first thread the last reference to an instance."""
        seeds = [self.rng.getrandbits(64) for _ in range(count)]

        def work(seed, holder):
            self.local.rng = random.Random(seed)
            self.local.np_rng = np.random.default_rng(seed)
            holder.clear()  # this thread now holds the last reference, if any
            for _ in range(steps):
                self.step()

        holders = [[drop] if drop is not None else []] + [[] for _ in range(count - 1)]
        del drop
        threads = [threading.Thread(target=work, args=(seed, holder)) for seed, holder in zip(seeds, holders)]
        del holders
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()

    def drop_some(self):
        with self.lock:
            kinds = [t for t, b in self.pool.items() if b]
            if not kinds:
                return None
            bucket = self.pool[self.rng.choice(kinds)]
            obj, _ = bucket.pop(self.rng.randrange(len(bucket)))
        return obj

    def make_bare_instances(self):
        """Class objects accept attribute assignment, so `__new__` can be replaced by one
        that bypasses the module and yields instances without a record. The replaced
        `__new__` cannot be put back, so this comes last in a run."""
        for cls in self.classes:
            cls.__new__ = lambda c, *args, **kwargs: object.__new__(c)
            self.invoke(Entry(f"{cls.__name__} (bare)", "class", cls, []), None, None)

    def run(self, calls):
        done = self.loop(calls - calls // 10)
        if not self.failures:
            self.make_bare_instances()
            done += self.loop(calls // 10)
        return done

    def loop(self, calls):
        done = 0
        while done < calls and not self.failures:
            r = self.rng.random()
            if r < 0.02:
                count, steps = self.rng.choice([1, 1, 1, 2, 3]), self.rng.randrange(1, 20)
                self.on_threads(count, steps, self.drop_some() if self.rng.random() < 0.5 else None)
                done += count * steps
            elif r < 0.025:
                self.drop_some()
                gc.collect()
            else:
                self.step()
                done += 1
        return done


def safe_repr(value, limit=300):
    try:
        text = repr(value)
    except BaseException as exc:  # noqa: B902 - a hostile repr must not hide the trace
        text = f"<repr failed: {type(exc).__name__}>"
    return text if len(text) <= limit else text[:limit] + "..."


def run_seed(seed, calls, trace):
    fuzzer = Fuzzer(seed, trace)
    HostileMeta._ctx = None
    HostileNumber._ctx = fuzzer
    HostileSequence._ctx = fuzzer

    def unraisable(info):
        if isinstance(info.exc_value, RuntimeError) and UNSENDABLE_DROP in str(info.exc_value):
            fuzzer.unraisable_drops += 1
            return
        fuzzer.fail(f"unraisable {type(info.exc_value).__qualname__}: {info.exc_value!r} ({info.err_msg})")

    def thread_error(args):
        fuzzer.fail(f"uncaught in thread: {args.exc_type.__qualname__}: {args.exc_value!r}")

    sys.unraisablehook = unraisable
    threading.excepthook = thread_error
    started = time.perf_counter()
    done = fuzzer.run(calls)
    # Release everything while the hooks still watch.
    fuzzer.pool.clear()
    fuzzer.values.clear()
    fuzzer.call_arrays = []
    gc.collect()
    return {
        "seed": seed,
        "calls": done,
        "seconds": round(time.perf_counter() - started, 2),
        "failures": fuzzer.failures,
        "unsendable_drops": fuzzer.unraisable_drops,
        "entries": [e.name for e in fuzzer.top] + [e.name for ms in fuzzer.members.values() for e in ms],
        "classes": [c.__name__ for c in fuzzer.members],
        "stats": fuzzer.stats,
        "reasons": fuzzer.reasons,
    }


def parse_seeds(text):
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, help="run one seed in this process")
    parser.add_argument("--seeds", default="1-1000", help="seed range, one fresh process per seed (default 1-1000)")
    parser.add_argument("--calls", type=int, default=3000, help="calls per seed (default 3000)")
    parser.add_argument("--seconds", type=float, default=60.0, help="time budget of a --seeds run (default 60)")
    parser.add_argument("--jobs", type=int, default=1, help="seeds run side by side in a --seeds run (default 1)")
    parser.add_argument("--trace", action="store_true", help="print every call before making it")
    parser.add_argument("--json", action="store_true", help="print the one-seed summary as JSON")
    options = parser.parse_args()

    if options.seed is not None:
        faulthandler.enable()
        warnings.simplefilter("ignore")
        summary = run_seed(options.seed, options.calls, options.trace)
        if options.json:
            print(json.dumps(summary))
        else:
            print(f"seed {summary['seed']}: {summary['calls']} calls in {summary['seconds']} s")
        for failure in summary["failures"]:
            print("FAILURE:", failure, file=sys.stderr)
        sys.exit(1 if summary["failures"] else 0)

    deadline = time.monotonic() + options.seconds
    seeds = iter(parse_seeds(options.seeds))
    lock = threading.Lock()
    outcome = {"calls": 0, "seeds": 0, "failed": None}

    def worker():
        while True:
            with lock:
                seed = next(seeds, None)
                if seed is None or outcome["failed"] or time.monotonic() >= deadline:
                    return
            command = [sys.executable, os.path.abspath(__file__), "--seed", str(seed), "--calls", str(options.calls)]
            try:
                child = subprocess.run(command + ["--json"], capture_output=True, text=True, timeout=SEED_TIMEOUT)
            except subprocess.TimeoutExpired as hung:
                stderr = hung.stderr.decode(errors="replace") if isinstance(hung.stderr, bytes) else hung.stderr or ""
                child = subprocess.CompletedProcess(command, f"hung for {SEED_TIMEOUT} s", "", stderr)
            with lock:
                if child.returncode != 0:
                    if not outcome["failed"]:
                        outcome["failed"] = (command, child)
                    return
                outcome["calls"] += json.loads(child.stdout)["calls"]
                outcome["seeds"] += 1

    workers = [threading.Thread(target=worker) for _ in range(max(1, options.jobs))]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()
    if outcome["failed"]:
        command, child = outcome["failed"]
        sys.stderr.write(child.stderr[-20000:])
        print(f"fuzz: seed {command[3]} failed ({child.returncode}); repeat it with\n"
              f"  {' '.join(command)} --trace", file=sys.stderr)
        sys.exit(1)
    print(f"fuzz: {outcome['seeds']} seeds, {outcome['calls']} calls, no failure")
    if outcome["seeds"] == 0:
        sys.exit(1)


if __name__ == "__main__":
    main()
