"""Argument parsing: the TypeError texts for arity, unknown and duplicated
keywords, and the "argument '{}': {}" rewriting of a failed conversion."""

import math

import pytest


def _float_message(value):
    # The interpreter's own float-conversion text (math.fabs converts the same way).
    with pytest.raises(TypeError) as info:
        math.fabs(value)
    return str(info.value)


class _SurrogateText:
    def __float__(self):
        raise TypeError("caf\udce9")


PARSE_ERRORS = [
    ("huber, two positional", lambda m: m.huber(1.0, 2.0),
     "huber() takes from 0 to 1 positional arguments but 2 were given"),
    ("hampel, four positional", lambda m: m.hampel(1, 2, 3, 4),
     "hampel() takes from 0 to 3 positional arguments but 4 were given"),
    ("qn, three positional", lambda m: m.qn(1.0, True, 3),
     "qn() takes from 0 to 2 positional arguments but 3 were given"),
    ("Loss.rho, two positional", lambda m: m.huber().rho(1.0, 2.0),
     "Loss.rho() takes 1 positional arguments but 2 were given"),
    ("ScaleEstimator.scale, two positional", lambda m: m.mad().scale([1.0], [2.0]),
     "ScaleEstimator.scale() takes 1 positional arguments but 2 were given"),
    ("breakdown_point, two positional", lambda m: m.breakdown_point(m.l1(), m.l1()),
     "breakdown_point() takes 1 positional arguments but 2 were given"),
    ("huber, unknown keyword", lambda m: m.huber(k=1.0, j=2.0),
     "huber() got an unexpected keyword argument 'j'"),
    ("Loss.rho, unknown keyword", lambda m: m.huber().rho(1.0, s=2.0),
     "Loss.rho() got an unexpected keyword argument 's'"),
    ("huber, duplicated", lambda m: m.huber(1.0, k=2.0),
     "huber() got multiple values for argument 'k'"),
    ("sn, duplicated second", lambda m: m.sn(1.0, True, finite_sample_correction=False),
     "sn() got multiple values for argument 'finite_sample_correction'"),
    ("Loss.influence, duplicated", lambda m: m.huber().influence(1.0, x=2.0),
     "Loss.influence() got multiple values for argument 'x'"),
    ("Loss.rho, missing", lambda m: m.huber().rho(),
     "Loss.rho() missing 1 required positional argument: 'r'"),
    ("gaussian_efficiency, missing", lambda m: m.gaussian_efficiency(),
     "gaussian_efficiency() missing 1 required positional argument: 'loss'"),
    ("ScaleEstimator.scale, missing", lambda m: m.mad().scale(),
     "ScaleEstimator.scale() missing 1 required positional argument: 'data'"),
    # The arity check comes before the keywords are looked at.
    ("arity before keywords", lambda m: m.huber(1.0, 2.0, j=1),
     "huber() takes from 0 to 1 positional arguments but 2 were given"),
    # An unknown keyword is reported before a missing argument.
    ("keyword before missing", lambda m: m.huber().rho(s=1.0),
     "Loss.rho() got an unexpected keyword argument 's'"),
    ("conversion of a parameter", lambda m: m.breakdown_point("tukey"),
     "argument 'loss': 'str' object cannot be converted to 'Loss'"),
    ("conversion of a keyword", lambda m: m.gaussian_efficiency(loss=m.mad()),
     "argument 'loss': 'ScaleEstimator' object cannot be converted to 'Loss'"),
    # Texts quoting str() keep it whole, even where it cannot be encoded as UTF-8.
    ("unexpected keyword with a lone surrogate", lambda m: m.huber(**{"\udc80": 1.0}),
     "huber() got an unexpected keyword argument '\udc80'"),
    ("rewritten text with a lone surrogate", lambda m: m.huber(_SurrogateText()), "argument 'k': caf\udce9"),
]


@pytest.mark.parametrize("call, message", [case[1:] for case in PARSE_ERRORS],
                         ids=[case[0] for case in PARSE_ERRORS])
def test_type_error_texts(m, call, message):
    with pytest.raises(TypeError) as info:
        call(m)
    assert type(info.value) is TypeError
    assert str(info.value) == message
    assert info.value.args == (message,)


def test_keywords_fill_positional_parameters(m):
    assert repr(m.hampel(c=9.0, a=1.0)) == "Hampel(a=1, b=4, c=9)"
    assert m.huber().rho(r=0.5) == 0.125
    assert repr(m.qn(finite_sample_correction=False)) == (
        "Qn(consistency=2.2219, finite_sample_correction=false)"
    )


def test_no_argument_callables_use_the_interpreters_refusal(m):
    for call in (lambda: m.l1(1), lambda: m.least_squares(x=1),
                 lambda: m.huber().gaussian_efficiency(1), lambda: m.datasets.stackloss(1)):
        with pytest.raises(TypeError, match="takes no arguments|takes no keyword arguments"):
            call()


def test_failed_float_conversion_names_the_parameter_without_a_cause(m):
    with pytest.raises(TypeError) as info:
        m.huber("x")
    assert str(info.value) == "argument 'k': " + _float_message("x")
    assert info.value.__cause__ is None
    # hampel reports the first failing parameter in signature order.
    with pytest.raises(TypeError) as info:
        m.hampel(1.0, None, "c")
    assert str(info.value) == "argument 'b': " + _float_message(None)


class _TypeErrorWithCause:
    def __float__(self):
        try:
            raise KeyError("inner")
        except KeyError as inner:
            raise TypeError("outer") from inner


class _TypeErrorSubclass(TypeError):
    pass


class _RaisesSubclass:
    def __float__(self):
        raise _TypeErrorSubclass("subclass text")


class _RaisesValueError:
    def __float__(self):
        raise ValueError("value text")


def test_rewritten_error_keeps_the_cause_of_the_replaced_one(m):
    with pytest.raises(TypeError) as info:
        m.huber(_TypeErrorWithCause())
    assert str(info.value) == "argument 'k': outer"
    assert isinstance(info.value.__cause__, KeyError)
    assert info.value.__cause__.args == ("inner",)


@pytest.mark.parametrize("argument, error, text", [
    (_RaisesSubclass(), _TypeErrorSubclass, "subclass text"),
    (_RaisesValueError(), ValueError, "value text"),
])
def test_other_conversion_errors_pass_unchanged(m, argument, error, text):
    with pytest.raises(error) as info:
        m.tukey(c=argument)
    assert type(info.value) is error
    assert str(info.value) == text
