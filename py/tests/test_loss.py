"""Loss objects: factories, names, representations, properties, evaluation,
theory methods and functions, and the refusals of invalid constants."""

import math

import pytest

NAN = float("nan")

# factory, arguments, representation, name, tuning, redescending, rho_sup
FACTORIES = [
    ("least_squares", {}, "LeastSquares()", "LeastSquares", NAN, False, None),
    ("l1", {}, "L1()", "L1", NAN, False, None),
    ("huber", {}, "Huber(k=1.345)", "Huber", 1.345, False, None),
    ("huber", {"k": 2}, "Huber(k=2)", "Huber", 2.0, False, None),
    ("tukey", {}, "TukeyBiweight(c=4.685)", "TukeyBiweight", 4.685, True, 4.685**2 / 6),
    ("tukey", {"c": 2.0}, "TukeyBiweight(c=2)", "TukeyBiweight", 2.0, True, 2.0 / 3),
    ("tukey", {"c": 3}, "TukeyBiweight(c=3)", "TukeyBiweight", 3.0, True, 1.5),
    ("cauchy", {}, "Cauchy(c=2.3849)", "Cauchy", 2.3849, True, None),
    ("welsch", {}, "Welsch(c=2.9846)", "Welsch", 2.9846, True, 2.9846**2 / 2),
    ("andrews", {}, "Andrews(c=1.339)", "Andrews", 1.339, True, 2 * 1.339**2),
    ("hampel", {}, "Hampel(a=2, b=4, c=8)", "Hampel", 2.0, True, 10.0),
    ("hampel", {"a": 2, "b": 2, "c": 3}, "Hampel(a=2, b=2, c=3)", "Hampel", 2.0, True, 3.0),
    ("hampel", {"a": 0.5, "b": 1e-3 + 1, "c": 1e17}, "Hampel(a=0.5, b=1.001, c=100000000000000000)",
     "Hampel", 0.5, True, (0.5 * 0.5) * ((1.001 + 1e17) - 0.5)),
]


@pytest.mark.parametrize("factory, kwargs, text, name, tuning, redescending, rho_sup", FACTORIES)
def test_factories(m, factory, kwargs, text, name, tuning, redescending, rho_sup):
    loss = getattr(m, factory)(**kwargs)
    assert type(loss) is m.Loss
    assert repr(loss) == text
    assert loss.name == name
    if math.isnan(tuning):
        assert math.isnan(loss.tuning)
    else:
        assert loss.tuning == tuning
    assert loss.is_redescending is redescending
    if rho_sup is None:
        assert loss.rho_sup is None
    else:
        assert loss.rho_sup == pytest.approx(rho_sup, rel=1e-14)


@pytest.mark.parametrize("call, message", [
    (lambda m: m.huber(0), "invalid tuning constant: 0"),
    (lambda m: m.huber(-1), "invalid tuning constant: -1"),
    (lambda m: m.huber(float("nan")), "invalid tuning constant: NaN"),
    (lambda m: m.huber(float("inf")), "invalid tuning constant: inf"),
    (lambda m: m.huber(-0.0), "invalid tuning constant: -0"),
    (lambda m: m.tukey(0), "invalid tuning constant: 0"),
    (lambda m: m.cauchy(-2.5), "invalid tuning constant: -2.5"),
    (lambda m: m.welsch(float("-inf")), "invalid tuning constant: -inf"),
    (lambda m: m.andrews(1e-400), "invalid tuning constant: 0"),
    (lambda m: m.hampel(1, 4, 3), "invalid tuning constant: 1"),
    (lambda m: m.hampel(2, 1, 3), "invalid tuning constant: 2"),
    (lambda m: m.hampel(2, 3, 3), "invalid tuning constant: 2"),
    (lambda m: m.hampel(-1, 4, 8), "invalid tuning constant: -1"),
])
def test_invalid_constants_raise_robust_error(m, call, message):
    with pytest.raises(m.RobustError) as info:
        call(m)
    assert info.value.args == (message,)


def test_none_is_not_the_default_in_a_factory(m):
    with pytest.raises(TypeError, match=r"^argument 'k': "):
        m.huber(None)


def test_evaluation(m):
    huber = m.huber()
    k = 1.345
    assert huber.rho(0.5) == 0.125
    assert huber.psi(0.5) == 0.5
    assert huber.weight(0.5) == 1.0
    assert huber.psi_prime(0.5) == 1.0
    assert huber.rho(2.0) == (k * k) * (-0.5) + 2.0 * k
    assert huber.psi(-2.0) == -k
    assert huber.weight(2.0) == k / 2.0
    assert huber.psi_prime(2.0) == 0.0
    assert math.isnan(huber.psi(float("nan")))

    l1 = m.l1()
    assert l1.weight(0.0) == 1.0
    assert l1.psi(-0.0) == 0.0 and math.copysign(1.0, l1.psi(-0.0)) == 1.0
    assert l1.rho(-3) == 3.0


@pytest.mark.parametrize("factory", ["least_squares", "l1", "huber", "tukey", "cauchy", "welsch",
                                     "andrews", "hampel"])
def test_weight_at_zero_is_one_and_psi_is_r_times_weight(m, factory):
    loss = getattr(m, factory)()
    assert loss.weight(0.0) == 1.0
    for r in (0.3, -1.7, 2.9):
        assert loss.psi(r) == pytest.approx(r * loss.weight(r), rel=1e-12, abs=1e-15)


def test_theory(m):
    ls = m.least_squares()
    assert ls.influence(3.0) == pytest.approx(3.0, rel=1e-12)
    assert ls.gaussian_efficiency() == pytest.approx(1.0, rel=1e-12)
    assert ls.asymptotic_variance() == pytest.approx(1.0, rel=1e-12)
    assert m.huber().gaussian_efficiency() == pytest.approx(0.95, abs=1e-3)
    assert m.tukey().gaussian_efficiency() == pytest.approx(0.95, abs=1e-3)
    # Bounded influence: clipped beyond k.
    huber = m.huber()
    assert huber.influence(1e6) == huber.influence(10.0)


@pytest.mark.parametrize("factory", ["least_squares", "l1", "huber", "tukey", "cauchy", "welsch",
                                     "andrews", "hampel"])
def test_module_theory_functions_agree_with_methods(m, factory):
    loss = getattr(m, factory)()
    assert m.gaussian_efficiency(loss) == loss.gaussian_efficiency()
    assert m.asymptotic_variance(loss=loss) == loss.asymptotic_variance()
    assert loss.gaussian_efficiency() * loss.asymptotic_variance() == pytest.approx(1.0, rel=1e-14)
    assert m.breakdown_point(loss) == 0.0
    assert type(m.breakdown_point(loss)) is float


@pytest.mark.parametrize("function", ["gaussian_efficiency", "asymptotic_variance", "breakdown_point"])
@pytest.mark.parametrize("argument, qualname", [("tukey", "str"), (None, "NoneType"), (3, "int")])
def test_module_theory_functions_take_a_loss_only(m, function, argument, qualname):
    with pytest.raises(TypeError) as info:
        getattr(m, function)(argument)
    assert str(info.value) == f"argument 'loss': '{qualname}' object cannot be converted to 'Loss'"
