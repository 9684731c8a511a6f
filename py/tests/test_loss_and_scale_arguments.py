"""Loss and scale arguments given as objects, names or None: the name tables,
their refusals with the quoted-literal ValueError texts, and the TypeError for
anything else, through m_location and the estimator constructors."""

import numpy as np
import pytest

SAMPLE = [1.0, 2.0, 3.0, 10.0, 100.0, 4.5, 7.0]  # every loss gives another estimate

LOSS_NAMES = [
    ("l2", "least_squares", ()), ("OLS", "least_squares", ()), ("LeastSquares", "least_squares", ()),
    ("Least_Squares", "least_squares", ()),
    ("L1", "l1", ()), ("lad", "l1", ()), ("Median", "l1", ()),
    ("Huber", "huber", (1.345,)),
    ("TUKEY", "tukey", (4.685,)), ("biweight", "tukey", (4.685,)), ("bisquare", "tukey", (4.685,)),
    ("TukeyBiweight", "tukey", (4.685,)),
    ("cauchy", "cauchy", (2.3849,)), ("Welsch", "welsch", (2.9846,)), ("andrews", "andrews", (1.339,)),
    ("HAMPEL", "hampel", (2.0, 4.0, 8.0)),
]


def _result(fit):
    return fit.estimate, fit.scale, fit.iters


@pytest.mark.parametrize("name, factory, constants", LOSS_NAMES, ids=[c[0] for c in LOSS_NAMES])
def test_loss_names(m, name, factory, constants):
    loss = getattr(m, factory)(*constants)
    assert _result(m.m_location(SAMPLE, name)) == _result(m.m_location(SAMPLE, loss))
    assert _result(m.m_location(SAMPLE, loss=name)) == _result(m.m_location(SAMPLE, loss))


def test_loss_names_tell_the_losses_apart(m):
    estimates = {factory: m.m_location(SAMPLE, name).estimate for name, factory, _ in LOSS_NAMES}
    assert len(set(estimates.values())) == len(estimates)


def test_every_family_name_comes_back(m):
    for make in (m.least_squares, m.l1, m.huber, m.tukey, m.cauchy, m.welsch, m.andrews, m.hampel):
        loss = make()
        assert _result(m.m_location(SAMPLE, loss.name)) == _result(m.m_location(SAMPLE, loss))


SCALE_NAMES = [
    ("mad", "mad", ()), ("MAD", "mad", ()),
    ("Qn", "qn", (2.2219, True)), ("SN", "sn", (1.1926, True)),
    ("huber", "huber_proposal2", (1.345,)), ("Proposal2", "huber_proposal2", (1.345,)),
    ("HUBER_Proposal2", "huber_proposal2", (1.345,)),
]


@pytest.mark.parametrize("name, factory, constants", SCALE_NAMES, ids=[c[0] for c in SCALE_NAMES])
def test_scale_names(m, name, factory, constants):
    scale = getattr(m, factory)(*constants)
    fit = m.m_location(SAMPLE, scale=name)
    assert fit.scale == scale.scale(SAMPLE)
    assert _result(fit) == _result(m.m_location(SAMPLE, scale=scale))


def test_loss_and_scale_objects_are_used_as_given(m):
    fit = m.m_location(SAMPLE, m.huber(2.0), m.mad(1.0))
    assert fit.scale == m.mad(1.0).scale(SAMPLE)
    assert fit.estimate != m.m_location(SAMPLE).estimate


class _Str(str):
    pass


UNKNOWN_LOSSES = [
    (" huber", '" huber"'),
    ("tukey_biweight", '"tukey_biweight"'),
    ("", '""'),
    ("Hü", '"hü"'),  # only A-Z are lower-cased
    ('a"b\\c', '"a\\"b\\\\c"'),
    ("line\nfeed\ttab\rret\0nul", '"line\\nfeed\\ttab\\rret\\0nul"'),
    (_Str("Nope"), '"nope"'),
]


@pytest.mark.parametrize("name, shown", UNKNOWN_LOSSES, ids=[repr(c[0]) for c in UNKNOWN_LOSSES])
def test_unknown_loss_names(m, name, shown):
    for call in (lambda: m.m_location(SAMPLE, name), lambda: m.MEstimator(name),
                 lambda: m.SEstimator(name), lambda: m.MMEstimator(m_loss=name)):
        with pytest.raises(ValueError) as info:
            call()
        assert type(info.value) is ValueError
        assert info.value.args == ("unknown loss name " + shown,)


@pytest.mark.parametrize("name, shown", [("Q N", '"q n"'), ("madd", '"madd"'), ("Mad\n", '"mad\\n"'),
                                         ("huber proposal2", '"huber proposal2"')])
def test_unknown_scale_names(m, name, shown):
    for call in (lambda: m.m_location(SAMPLE, scale=name), lambda: m.MEstimator(scale=name)):
        with pytest.raises(ValueError) as info:
            call()
        assert type(info.value) is ValueError
        assert str(info.value) == "unknown scale name " + shown


@pytest.mark.parametrize("value", [3, 1.5, b"huber", ["huber"], object(), "\ud800"],
                         ids=["int", "float", "bytes", "list", "object", "lone surrogate"])
def test_other_loss_objects_are_refused(m, value):
    for call in (lambda: m.m_location(SAMPLE, value), lambda: m.MEstimator(value),
                 lambda: m.MMEstimator(value), lambda: m.MMEstimator(m_loss=value)):
        with pytest.raises(TypeError) as info:
            call()
        assert type(info.value) is TypeError
        assert str(info.value) == "expected a Loss, a loss-name string, or None"


@pytest.mark.parametrize("value", [3, b"mad", ("mad",)], ids=["int", "bytes", "tuple"])
def test_other_scale_objects_are_refused(m, value):
    for call in (lambda: m.m_location(SAMPLE, scale=value), lambda: m.MEstimator(scale=value)):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == "expected a ScaleEstimator, a scale-name string, or None"


def test_loss_and_scale_objects_are_not_interchangeable(m):
    with pytest.raises(TypeError, match="^expected a Loss"):
        m.m_location(SAMPLE, m.mad())
    with pytest.raises(TypeError, match="^expected a ScaleEstimator"):
        m.m_location(SAMPLE, scale=m.huber())


def test_estimator_loss_names(m):
    x, y = m.datasets.stackloss()
    x = np.column_stack([np.ones(len(y)), x])
    by_name = m.MEstimator("Cauchy", "qn").fit(x, y)
    by_object = m.MEstimator(m.cauchy(), m.qn()).fit(x, y)
    assert np.array_equal(by_name.coefficients, by_object.coefficients)
    assert by_name.scale == by_object.scale
    assert m.MMEstimator("andrews", "welsch").fit(x, y).gaussian_efficiency() == m.welsch().gaussian_efficiency()
