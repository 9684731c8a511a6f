// coerce_scale: a scale argument given as a ScaleEstimator, a scale name or None.

#include <string_view>

#include "scale/py_scale.hpp"
#include "binding/text.hpp"

namespace _tolvane_py::scale {

namespace core_scale = brimsel_core::scale;

namespace {

// One name paired with a ready-built estimator, copied out when the name matches.
struct NamedScale {
    std::string_view name;
    dispatch::ScaleVariant estimator;
};

// Names are lowercase because the input is lowercased first. The three Huber aliases build the
// same estimator with the default k.
const NamedScale kScaleNames[] = {
    {"mad", core_scale::Mad(core_scale::kMadConsistency)},
    {"qn", core_scale::Qn(core_scale::kQnConsistency, true)},
    {"sn", core_scale::Sn(core_scale::kSnConsistency, true)},
    {"huber", core_scale::HuberProposal2(core_scale::kHuberProposal2DefaultK)},
    {"proposal2", core_scale::HuberProposal2(core_scale::kHuberProposal2DefaultK)},
    {"huber_proposal2", core_scale::HuberProposal2(core_scale::kHuberProposal2DefaultK)},
};

}  // namespace

binding::PyResult<dispatch::AnyScale> coerce_scale(PyObject* object, const dispatch::AnyScale& fallback) {
    // A null pointer (argument absent) and None both give the caller's fallback.
    if (object == nullptr || object == Py_None) return fallback;
    // Checked before the string path, so a ScaleEstimator returns a copy of its held estimator.
    if (PyObject_TypeCheck(object, binding::class_type_object(kScaleClass))) {
        PY_TRY(binding::Receiver<PyScale> given, binding::borrow_receiver<PyScale>(kScaleClass, object));
        return given->scale;
    }
    std::optional<std::string> text = binding::utf8_of(object);
    // A str that cannot be encoded (a lone surrogate) is refused like a non-str.
    if (!text) return binding::PendingError::type_error("expected a ScaleEstimator, a scale-name string, or None");
    // Only ASCII A–Z are lowered, so "QN" matches "qn"; other bytes are compared unchanged.
    for (char& c : *text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const NamedScale& entry : kScaleNames)
        if (entry.name == *text) return dispatch::AnyScale(entry.estimator);
    // When no name matches, the ValueError quotes the lowercased text.
    return binding::PendingError::value_error("unknown scale name " + binding::quoted_literal(*text));
}

}  // namespace _tolvane_py::scale
