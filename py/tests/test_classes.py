"""Class-level behaviour shared by every class: names, no constructor,
immutability, no weak references, no pickling or copying, no subclassing,
identity equality, instances made without their record."""

import copy
import gc
import pickle
import sys
import weakref

import pytest

# class name, factory of an instance, an attribute the class has
CLASSES = [
    ("Loss", lambda m: m.huber(), "name"),
    ("ScaleEstimator", lambda m: m.mad(), "scale"),
]
IDS = [case[0] for case in CLASSES]


def _design(m):
    import numpy as np

    x, y = m.datasets.stackloss()
    return np.column_stack([np.ones(len(y)), x]), y


def _stars(m):
    import numpy as np

    return np.column_stack(m.datasets.stars_cyg())


# Every class of the module: name, factory of an instance, an attribute it has.
INSTANCES = [
    ("Loss", lambda m: m.huber(), "name"),
    ("ScaleEstimator", lambda m: m.mad(), "scale"),
    ("LocationFit", lambda m: m.m_location([1.0, 2.0, 3.0, 4.0, 100.0]), "estimate"),
    ("HodgesLehmannFit", lambda m: m.hodges_lehmann([1.0, 2.0, 3.0]), "estimate"),
    ("RegressionFit", lambda m: m.MEstimator().fit(*_design(m)), "coefficients"),
    ("LtsFit", lambda m: m.Lts().fit(*_design(m)), "subset"),
    ("TheilSenFit", lambda m: m.theil_sen([1.0, 2.0], [1.0, 3.0]), "slope"),
    ("MEstimator", lambda m: m.MEstimator(), "fit"),
    ("SEstimator", lambda m: m.SEstimator(), "fit"),
    ("MMEstimator", lambda m: m.MMEstimator(), "fit"),
    ("Lts", lambda m: m.Lts(), "fit"),
    ("ScatterFit", lambda m: m.Ogk().fit(_stars(m)), "location"),
    ("McdFit", lambda m: m.Mcd().fit(_stars(m)), "support"),
    ("TylerFit", lambda m: m.Tyler().fit(_stars(m)), "shape"),
    ("Mcd", lambda m: m.Mcd(), "fit"),
    ("Ogk", lambda m: m.Ogk(), "fit"),
    ("MScatter", lambda m: m.MScatter(), "fit"),
    ("Tyler", lambda m: m.Tyler(location=[1.0, 2.0]), "fit"),
]
INSTANCE_IDS = [case[0] for case in INSTANCES]


@pytest.mark.parametrize("name, make, attribute", CLASSES, ids=IDS)
def test_names(m, name, make, attribute):
    cls = getattr(m, name)
    assert cls.__module__ == "tolvane_py"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__bases__ == (object,)
    assert type(make(m)) is cls


@pytest.mark.parametrize("name, make, attribute", CLASSES, ids=IDS)
def test_no_constructor(m, name, make, attribute):
    cls = getattr(m, name)
    message = f"No constructor defined for {name}"
    for call in (lambda: cls(), lambda: cls(1, 2, key=3), lambda: cls.__new__(cls)):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message


@pytest.mark.parametrize("name, make, attribute", INSTANCES, ids=INSTANCE_IDS)
def test_instances_are_sealed(m, name, make, attribute):
    cls = getattr(m, name)
    instance = make(m)
    assert type(instance) is cls
    with pytest.raises(AttributeError):
        instance.new_attribute = 1
    with pytest.raises(AttributeError):
        setattr(instance, attribute, 1)
    with pytest.raises(AttributeError):
        delattr(instance, attribute)
    assert not hasattr(instance, "__dict__")
    with pytest.raises(TypeError):
        weakref.ref(instance)
    assert not gc.is_tracked(instance)
    # The class object itself accepts attributes, as any heap type does.
    cls.extra_attribute = 1
    try:
        assert cls.extra_attribute == 1
    finally:
        del cls.extra_attribute


@pytest.mark.parametrize("name, make, attribute", INSTANCES, ids=INSTANCE_IDS)
def test_no_pickling_or_copying(m, name, make, attribute):
    instance = make(m)
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        with pytest.raises(TypeError):
            pickle.dumps(instance, protocol=protocol)
    with pytest.raises(TypeError):
        copy.copy(instance)
    with pytest.raises(TypeError):
        copy.deepcopy(instance)


@pytest.mark.parametrize("name, make, attribute", INSTANCES, ids=INSTANCE_IDS)
def test_no_subclassing(m, name, make, attribute):
    cls = getattr(m, name)
    with pytest.raises(TypeError):
        type("Derived", (cls,), {})


def test_identity_equality_and_hash(m):
    a, b = m.huber(), m.huber()
    assert a != b and not (a == b)
    assert a == a
    assert hash(a) != hash(b) or a is not b
    assert len({a, b, a}) == 2
    s = m.mad()
    assert {s: 1}[s] == 1


def test_descriptors_check_their_receiver(m):
    # The interpreter's own descriptor checks run before any body.
    with pytest.raises(TypeError):
        m.Loss.rho(m.mad(), 1.0)
    with pytest.raises(TypeError):
        m.Loss.__dict__["tuning"].__get__(m.mad())
    with pytest.raises(TypeError):
        m.ScaleEstimator.scale(m.huber(), [1.0])


def test_instances_release_their_class_reference(m):
    cls = m.Loss
    before = sys.getrefcount(cls)
    losses = [m.hampel() for _ in range(1000)]
    during = sys.getrefcount(cls)
    del losses
    after = sys.getrefcount(cls)
    assert during >= before + 1000
    assert after == before


def test_instance_made_without_its_record_is_refused(run_python):
    # Class objects accept attribute assignment, so __new__ can be replaced by
    # one that bypasses the module. Such an instance holds no record: every use
    # is refused with TypeError, and releasing it destroys nothing.
    result = run_python(
        """
        import gc
        import numpy as np
        import _tolvane_py as m

        def bare(name):
            cls = getattr(m, name)
            cls.__new__ = lambda c, *args, **kwargs: object.__new__(c)
            return cls()

        loss = bare("Loss")
        x, y = np.eye(3), np.ones(3)
        uses = [
            lambda: loss.gaussian_efficiency(),
            lambda: repr(loss),
            lambda: loss.tuning,
            lambda: loss.rho(1.0),
            lambda: m.gaussian_efficiency(loss),
            lambda: m.MEstimator(loss),
            lambda: m.m_location([1.0, 2.0], loss),
            lambda: bare("ScaleEstimator").scale([1.0, 2.0]),
            lambda: m.MEstimator(scale=bare("ScaleEstimator")),
            lambda: bare("RegressionFit").scale,
            lambda: repr(bare("RegressionFit")),
            lambda: bare("LtsFit").coefficients,
            lambda: bare("TheilSenFit").predict(1.0),
            lambda: bare("LocationFit").estimate,
            lambda: bare("HodgesLehmannFit").breakdown_point(),
            lambda: bare("SEstimator").fit(x, y),
            lambda: bare("MMEstimator").fit(x, y),
            lambda: bare("Lts").fit(x, y),
        ]
        for use in uses:
            try:
                use()
            except TypeError as error:
                print(error)
        del loss, uses
        gc.collect()
        print("released")
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [
        "'Loss' object is not initialized",
        "'Loss' object is not initialized",
        "'Loss' object is not initialized",
        "'Loss' object is not initialized",
        "argument 'loss': 'Loss' object is not initialized",
        "'Loss' object is not initialized",
        "'Loss' object is not initialized",
        "'ScaleEstimator' object is not initialized",
        "'ScaleEstimator' object is not initialized",
        "'RegressionFit' object is not initialized",
        "'RegressionFit' object is not initialized",
        "'LtsFit' object is not initialized",
        "'TheilSenFit' object is not initialized",
        "'LocationFit' object is not initialized",
        "'HodgesLehmannFit' object is not initialized",
        "'SEstimator' object is not initialized",
        "'MMEstimator' object is not initialized",
        "'Lts' object is not initialized",
        "released",
    ]
    assert result.stderr == ""
