"""Scale-estimator objects: factories, representations and the scale method
with its library errors."""

import numpy as np
import pytest


@pytest.mark.parametrize("factory, kwargs, text", [
    ("mad", {}, "Mad(consistency=1.482602218505602)"),
    ("mad", {"consistency": 1.0}, "Mad(consistency=1)"),
    ("mad", {"consistency": 1e-8}, "Mad(consistency=0.00000001)"),
    ("qn", {}, "Qn(consistency=2.2219, finite_sample_correction=true)"),
    ("qn", {"consistency": 2, "finite_sample_correction": np.bool_(False)},
     "Qn(consistency=2, finite_sample_correction=false)"),
    ("sn", {}, "Sn(consistency=1.1926, finite_sample_correction=true)"),
    ("sn", {"finite_sample_correction": False}, "Sn(consistency=1.1926, finite_sample_correction=false)"),
    ("huber_proposal2", {}, "HuberProposal2(k=1.345)"),
    ("huber_proposal2", {"k": 2}, "HuberProposal2(k=2)"),
    # No range check at construction.
    ("huber_proposal2", {"k": -1}, "HuberProposal2(k=-1)"),
    ("mad", {"consistency": float("nan")}, "Mad(consistency=NaN)"),
])
def test_factories(m, factory, kwargs, text):
    estimator = getattr(m, factory)(**kwargs)
    assert type(estimator) is m.ScaleEstimator
    assert repr(estimator) == text


def test_scale_values(m):
    sample = [1.0, 2.0, 3.0, 4.0, 100.0]
    assert m.mad().scale(sample) == 1.482602218505602
    assert m.mad(2.0).scale(sample) == 2.0
    # The outlier does not carry the robust scales away.
    for estimator in (m.qn(), m.sn(), m.huber_proposal2()):
        value = estimator.scale(sample)
        assert 0.5 < value < 5.0


@pytest.mark.parametrize("estimator, sample, message", [
    (lambda m: m.huber_proposal2(-1), [1.0, 2.0, 3.0], "invalid tuning constant: -1"),
    (lambda m: m.mad(-1), [1.0, 2.0, 3.0], "scale estimate is zero or non-finite (degenerate data)"),
    (lambda m: m.mad(), [5.0, 5.0, 5.0], "scale estimate is zero or non-finite (degenerate data)"),
    (lambda m: m.qn(), [1.0], "insufficient data: needed 2, got 1"),
    (lambda m: m.sn(), [1.0], "insufficient data: needed 2, got 1"),
])
def test_scale_errors(m, estimator, sample, message):
    with pytest.raises(m.RobustError) as info:
        estimator(m).scale(sample)
    assert info.value.args == (message,)


@pytest.mark.parametrize("factory, kwargs, message", [
    ("mad", {"consistency": "x"}, r"^argument 'consistency': "),
    ("qn", {"finite_sample_correction": 1}, r"^argument 'finite_sample_correction': 'int' object"),
    ("sn", {"consistency": None, "finite_sample_correction": 1}, r"^argument 'consistency': "),
    ("huber_proposal2", {"k": []}, r"^argument 'k': "),
])
def test_factory_conversion_errors(m, factory, kwargs, message):
    with pytest.raises(TypeError, match=message):
        getattr(m, factory)(**kwargs)
