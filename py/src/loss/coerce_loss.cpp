// coerce_loss: a loss argument given as a Loss, a loss name or None.

#include <string_view>

#include "loss/loss.hpp"
#include "binding/text.hpp"

namespace _tolvane_py::loss {

namespace rho = brimsel_core::rho;

namespace {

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
    {"huber", rho::Huber(1.345)},
    {"tukey", rho::TukeyBiweight(4.685)},
    {"biweight", rho::TukeyBiweight(4.685)},
    {"bisquare", rho::TukeyBiweight(4.685)},
    {"tukeybiweight", rho::TukeyBiweight(4.685)},
    {"cauchy", rho::Cauchy(2.3849)},
    {"welsch", rho::Welsch(2.9846)},
    {"andrews", rho::Andrews(1.339)},
    {"hampel", rho::Hampel(2.0, 4.0, 8.0)},
};

}  // namespace

binding::PyResult<dispatch::AnyLoss> coerce_loss(PyObject* object, const dispatch::AnyLoss& fallback) {
    if (object == nullptr || object == Py_None) return fallback;
    if (PyObject_TypeCheck(object, binding::class_type_object(kLossClass)))
        return binding::instance_of<Loss>(object)->record.loss;
    std::optional<std::string> text = binding::utf8_of(object);
    if (!text) return binding::PendingError::type_error("expected a Loss, a loss-name string, or None");
    for (char& c : *text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const NamedLoss& entry : kLossNames)
        if (entry.name == *text) return dispatch::AnyLoss(entry.loss);
    return binding::PendingError::value_error("unknown loss name " + binding::quoted_literal(*text));
}

}  // namespace _tolvane_py::loss
