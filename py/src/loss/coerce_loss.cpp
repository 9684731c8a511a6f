// coerce_loss: a loss argument given as a Loss, a loss name or None.

#include <string_view>

#include "loss/loss.hpp"
#include "binding/text.hpp"

namespace _tolvane_py::loss {

namespace rho = brimsel_core::rho;

namespace {

// One name-to-loss pair; several names share a loss, e.g. "l1", "lad" and "median" all give L1.
struct NamedLoss {
    std::string_view name;
    dispatch::LossVariant loss;
};

// A name always gives these constants, whatever default the caller has.
const NamedLoss kLossNames[] = {
    {"l2", rho::LeastSquares{}},
    {"ols", rho::LeastSquares{}},
    {"leastsquares", rho::LeastSquares{}},
    {"least_squares", rho::LeastSquares{}},
    {"l1", rho::L1{}},
    {"lad", rho::L1{}},
    {"median", rho::L1{}},
    {"huber", rho::Huber(rho::kHuberDefaultK)},
    {"tukey", rho::TukeyBiweight(rho::kTukeyDefaultC)},
    {"biweight", rho::TukeyBiweight(rho::kTukeyDefaultC)},
    {"bisquare", rho::TukeyBiweight(rho::kTukeyDefaultC)},
    {"tukeybiweight", rho::TukeyBiweight(rho::kTukeyDefaultC)},
    {"cauchy", rho::Cauchy(rho::kCauchyDefaultC)},
    {"welsch", rho::Welsch(rho::kWelschDefaultC)},
    {"andrews", rho::Andrews(rho::kAndrewsDefaultC)},
    {"hampel", rho::Hampel(rho::kHampelDefaultA, rho::kHampelDefaultB, rho::kHampelDefaultC)},
};

}  // namespace

// Checks in a fixed order: absent or None, then a Loss instance (subclasses pass
// PyObject_TypeCheck too), then a string.
binding::PyResult<dispatch::AnyLoss> coerce_loss(PyObject* object, const dispatch::AnyLoss& fallback) {
    if (object == nullptr || object == Py_None) return fallback;
    if (PyObject_TypeCheck(object, binding::class_type_object(kLossClass))) {
        // Borrowing can still fail after the type check; that error is returned as is.
        PY_TRY(binding::Receiver<Loss> given, binding::borrow_receiver<Loss>(kLossClass, object));
        // Returned by value, so the result holds its own AnyLoss copy, independent of the Python
        // object.
        return given->loss;
    }
    // Anything utf8_of cannot turn into text, such as a number, gets the TypeError.
    std::optional<std::string> text = binding::utf8_of(object);
    if (!text) return binding::PendingError::type_error("expected a Loss, a loss-name string, or None");
    // Lowers only ASCII A–Z, so "HUBER" and "Huber" match "huber" and "Least_Squares" matches
    // "least_squares"; other characters are kept.
    for (char& c : *text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Exact comparison with no trimming, so " huber" matches nothing; the first matching entry
    // wins.
    for (const NamedLoss& entry : kLossNames)
        if (entry.name == *text) return dispatch::AnyLoss(entry.loss);
    // The message quotes the lowercased text, not the string as given.
    return binding::PendingError::value_error("unknown loss name " + binding::quoted_literal(*text));
}

}  // namespace _tolvane_py::loss
