#pragma once
// Python classes over the module's own records.
//
// How to write a class
// --------------------
// 1. The record (in the family header): a plain struct holding what an
//    instance owns. An estimator's record holds its converted constructor
//    arguments, their defaults as member initialisers:
//        struct Tyler {
//            std::optional<std::vector<double>> location;  // None: absent; an owned copy
//            double tol = estimator::kTol;
//            std::uint64_t max_iter = estimator::kMaxIter;
//        };
//    A result record holds the library's result: `struct TylerFit { lib::TylerFit fit; };`.
//    Beside it: `extern const binding::ClassSpec kTylerFitClass;` and, for a
//    class that others wrap, `using TylerFitClass = binding::Class<TylerFit, kTylerFitClass>;`.
// 2. In the class's .cpp, `using Self = binding::Class<Tyler, kTylerClass>;`, then
//    - parameters, declared once (binding/signature.hpp). A constructor's fill
//      record fields and are converted in signature order; the text signature
//      is rendered from them and from the record's initialisers:
//        constexpr auto kNew = binding::signature("__new__", binding::kw_only,
//            binding::arg<&Tyler::location>("location"), binding::arg<&Tyler::tol>("tol"), ...);
//      A std::optional field takes None as absent. An AnyLoss or AnyScale
//      field (`loss`, `scale`) is resolved after all the others, by
//      coerce_loss / coerce_scale with the initialiser as the default.
//      A method's or function's parameters are values handed to its body:
//        constexpr auto kFit = binding::signature("fit", binding::arg<binding::MatrixArg>("x"));
//        constexpr auto kOutliers = binding::signature("outliers", binding::arg("quantile", 0.975));
//      (binding::arg<double>("quantile") for a required one).
//    - members, each list in the order of the class's tables:
//        Self::getter<&TylerFit::fit, &lib::TylerFit::shape>("shape", doc)  // a field path
//        Self::getter<coverage_of>("coverage", doc)                        // a function of the record
//        Self::method_noargs<efficiency_of>("gaussian_efficiency", doc)
//        Self::method<kOutliers, outliers_of>(doc)  // outliers_of(const TylerFit&, double quantile)
//        Self::fit<kFit, run, TylerFitClass>(doc)
//            // run(const Tyler&, const Matrix& x) builds the settings and returns
//            // the library's Result; fit wraps its value or raises its error.
//      Bodies take the record, then the declared values in order (arrays as
//      Matrix / Vector), and return a plain value (double, count, bool, text,
//      optional double, Vector, Matrix, list of counts or flags), a Ref, a
//      PyResult of either, or a library Result (its error becomes RobustError;
//      `binding::library_result(r)` does the same inside a body). `doc` is the
//      text only: "name($self, ...)\n--\n\n" is prepended from the signature.
//    - the table, with designated initialisers; absent slots are left out:
//        const binding::ClassSpec kTylerClass{
//            .python_name = "Tyler", .binding_type = "_tolvane_py::multivariate::Tyler",
//            .doc = "...", .constructor = Self::constructor<kNew>(),
//            .methods = kMethods, .layout = binding::instance_layout<Tyler>()};
// 3. Register the class table in module.cpp's kClasses, in `__all__` order.
//
// Other code wraps a record with `Class::wrap(record)` (or new_instance) and
// takes a parameter of a class by specialising ArgConversion<Receiver<Record>>
// with InstanceConversion (see loss.hpp).

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/class_spec.hpp"
#include "binding/instance.hpp"
#include "binding/signature.hpp"
#include "binding/to_python.hpp"

namespace _tolvane_py::binding {

namespace detail {

// Applies each step (a data member, a member function without arguments, or a
// function of the previous value) in turn; only the last may yield a temporary.
template <auto First, auto... Rest, class T>
decltype(auto) follow(const T& object) {
    if constexpr (sizeof...(Rest) == 0) return std::invoke(First, object);
    else return follow<Rest...>(std::invoke(First, object));
}

// What a body receives for a converted value: arrays as their copies.
template <class T>
decltype(auto) argument_value(T& value) {
    if constexpr (std::is_same_v<T, MatrixArg> || std::is_same_v<T, VectorArg>) return std::as_const(value.value);
    else return (value);
}

struct ToPython {
    template <class R>
    PyResult<Ref> operator()(R&& outcome) const {
        return to_python(std::forward<R>(outcome));
    }
};

}  // namespace detail

namespace detail {

template <const auto& Sig, class Body, class Wrap, std::size_t... I>
PyResult<Ref> call_converted(const Args& parsed, const Body& body, const Wrap& wrap, std::index_sequence<I...>) {
    using Values = ValuesOf<Sig>;
    using Outcome =
        std::invoke_result_t<const Body&, decltype(argument_value(std::get<I>(std::declval<Values&>())))...>;
    std::optional<Outcome> outcome;
    {
        Values values(std::get<I>(Sig.params).initial()...);
        PY_CHECK(convert_args<Sig>(parsed, values));
        outcome.emplace(body(argument_value(std::get<I>(values))...));
    }
    return wrap(std::move(*outcome));
}

// A body with its receiver's record bound as the first argument.
template <auto Body, class Record>
struct BoundBody {
    const Record& self;
    template <class... V>
    decltype(auto) operator()(V&&... values) const {
        return Body(self, std::forward<V>(values)...);
    }
};

template <auto Body>
struct FreeBody {
    template <class... V>
    decltype(auto) operator()(V&&... values) const {
        return Body(std::forward<V>(values)...);
    }
};

template <const auto& Sig, auto Body>
PyResult<Ref> function_body(PyObject*, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, parse_args(Sig.arg_spec(nullptr), args, kwargs));
    return call_converted<Sig>(parsed, FreeBody<Body>{}, ToPython{},
                               std::make_index_sequence<std::tuple_size_v<ValuesOf<Sig>>>{});
}

template <auto Body>
PyResult<Ref> function_noargs_body(PyObject*) {
    return to_python(Body());
}

}  // namespace detail

// Converts the parsed arguments of `Sig`, calls `body` with them, drops them
// (ending any array borrow) and only then makes the Python result with `wrap`.
template <const auto& Sig, class Body, class Wrap = detail::ToPython>
PyResult<Ref> call_converted(const Args& parsed, const Body& body, const Wrap& wrap = {}) {
    return detail::call_converted<Sig>(parsed, body, wrap,
                                       std::make_index_sequence<std::tuple_size_v<ValuesOf<Sig>>>{});
}

// A module function with parameters; its docstring is "name(signature)\n--\n\n" + doc.
template <const auto& Sig, auto Body>
PyMethodDef function(const char* doc) {
    return {
        Sig.name,
        reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&varargs_entry<&detail::function_body<Sig, Body>>)),
        METH_VARARGS | METH_KEYWORDS, signed_doc(Sig.name, text_signature<Sig>(false), doc)};
}

// A module function without parameters.
template <auto Body>
PyMethodDef function_noargs(const char* name, const char* doc) {
    return {name, &noargs_entry<&detail::function_noargs_body<Body>>, METH_NOARGS, signed_doc(name, "()", doc)};
}

// The conversion of a parameter declared as an instance of a class (such as
// `loss: Loss`): specialise ArgConversion<Receiver<Record>> with it.
template <class Record, const ClassSpec& Spec>
struct InstanceConversion {
    static PyResult<Receiver<Record>> convert(PyObject* object) { return borrow_receiver<Record>(Spec, object); }
};

// The members of the class `Spec`, whose instances hold a `Record`.
template <class Record, const ClassSpec& Spec>
struct Class {
    using RecordType = Record;

    // A read-only attribute: the value at the end of `Path` from the record.
    template <auto... Path>
    static GetterEntry getter(const char* name, const char* doc) {
        return {name, &path_body<Path...>, doc};
    }

    // A method without parameters, returning the value at the end of `Path`.
    template <auto... Path>
    static MethodEntry method_noargs(const char* name, const char* doc) {
        return {name, &noargs_entry<&path_body<Path...>>, METH_NOARGS, signed_doc(name, "($self)", doc)};
    }

    // A method with the parameters of `Sig`: Body(record, values...).
    template <const auto& Sig, auto Body>
    static MethodEntry method(const char* doc) {
        return entry<Sig, &method_body<Sig, Body, detail::ToPython>>(doc);
    }

    // An estimator's fit: convert the arguments, run `Run(record, values...)`
    // (which builds the library settings and fits), release the arguments,
    // then wrap the library fit as an instance of `Fitted` or raise its error.
    template <const auto& Sig, auto Run, class Fitted>
    static MethodEntry fit(const char* doc) {
        return entry<Sig, &method_body<Sig, Run, WrapFit<Fitted>>>(doc);
    }

    template <auto Body>
    static constexpr reprfunc repr() {
        return &repr_entry<&path_body<Body>>;
    }

    template <const auto& Sig>
    static Constructor constructor() {
        static const std::string text = text_signature<Sig>(false);
        return {&constructor_entry<&new_body<Sig>>, text.c_str()};
    }

    // A new instance of this class owning `record`.
    static PyResult<Ref> wrap(Record&& record) { return new_instance(Spec, std::move(record)); }

private:
    template <class Fitted>
    struct WrapFit {
        template <class LibraryFit>
        PyResult<Ref> operator()(brimsel_core::Result<LibraryFit>&& fitted) const {
            if (!fitted.ok()) return error::to_py_err(fitted.error());
            return Fitted::wrap(typename Fitted::RecordType{std::move(fitted).value()});
        }
    };

    template <const auto& Sig, VarargsBody Body>
    static MethodEntry entry(const char* doc) {
        return {Sig.name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&varargs_entry<Body>)),
                METH_VARARGS | METH_KEYWORDS, signed_doc(Sig.name, text_signature<Sig>(true), doc)};
    }

    template <auto... Path>
    static PyResult<Ref> path_body(PyObject* self) {
        PY_TRY(Receiver<Record> receiver, borrow_receiver<Record>(Spec, self));
        return to_python(detail::follow<Path...>(*receiver));
    }

    // Arguments are matched to parameters, then the receiver is checked, then
    // the arguments are converted.
    template <const auto& Sig, auto Body, class Wrap>
    static PyResult<Ref> method_body(PyObject* self, PyObject* args, PyObject* kwargs) {
        PY_TRY(Args parsed, parse_args(Sig.arg_spec(Spec.python_name), args, kwargs));
        PY_TRY(Receiver<Record> receiver, borrow_receiver<Record>(Spec, self));
        return call_converted<Sig>(parsed, detail::BoundBody<Body, Record>{*receiver}, Wrap{});
    }

    template <const auto& Sig>
    static PyResult<Ref> new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
        PY_TRY(Args parsed, parse_args(Sig.arg_spec(Spec.python_name), args, kwargs));
        Record record{};
        PY_CHECK(convert_args<Sig>(parsed, record));
        return new_instance(type, std::move(record));
    }
};

}  // namespace _tolvane_py::binding
