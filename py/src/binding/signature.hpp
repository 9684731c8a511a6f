#pragma once
// Parameter lists declared once: names, order, keyword-only marker, value
// types and defaults. One declaration gives the parser its ArgSpec, converts
// the arguments in declaration order (each to its declared type, so moving a
// declaration can change the order of errors but never which value lands
// where) and renders the text signature, so a default is never written twice.
//
//   constexpr auto kNew = binding::signature("__new__",
//       binding::arg<&Lts::coverage>("coverage"),      // fills a record field;
//       binding::kw_only,                              //   its default is the
//       binding::arg<&Lts::tol>("tol"));               //   field's initialiser
//   constexpr auto kRho = binding::signature("rho", binding::arg<double>("r"));  // required
//   constexpr auto kCut = binding::signature("cut", binding::arg("quantile", 0.975));
//
// A value type converts through ArgConversion<T> (float, count, flag, sample,
// arrays, std::optional<T> where None means absent). A type whose conversion
// declares `kResolvedLast` (losses, scales) is resolved after every other
// parameter, from the object or from the default when absent or None, and its
// errors carry no argument prefix.

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "binding/args.hpp"
#include "binding/array_args.hpp"
#include "binding/convert.hpp"
#include "binding/py_result.hpp"

namespace _tolvane_py::binding {

// ---- conversions by value type ------------------------------------------------
// convert(object) -> PyResult<T>; show(out, value) appends the default as the
// text signature shows it.

// 1e-8 -> "1e-8", 2.0 -> "2.0", 1.345 -> "1.345": the shortest text that reads
// back as the same double.
std::string float_literal(double value);

template <class T>
struct ArgConversion;

template <>
struct ArgConversion<double> {
    static PyResult<double> convert(PyObject* object) { return float_arg(object); }
    static void show(std::string& out, double value) { out += float_literal(value); }
};

template <>
struct ArgConversion<std::uint64_t> {
    static PyResult<std::uint64_t> convert(PyObject* object) { return count_arg(object); }
    static void show(std::string& out, std::uint64_t value) { out += std::to_string(value); }
};

template <>
struct ArgConversion<bool> {
    static PyResult<bool> convert(PyObject* object) { return flag_arg(object); }
    static void show(std::string& out, bool value) { out += value ? "True" : "False"; }
};

template <>
struct ArgConversion<std::vector<double>> {
    static PyResult<std::vector<double>> convert(PyObject* object) { return sample_arg(object); }
};

template <>
struct ArgConversion<VectorArg> {
    static PyResult<VectorArg> convert(PyObject* object) { return vector_arg(object); }
};

template <>
struct ArgConversion<MatrixArg> {
    static PyResult<MatrixArg> convert(PyObject* object) { return matrix_arg(object); }
};

// None (or an absent argument) means no value.
template <class T>
struct ArgConversion<std::optional<T>> {
    static PyResult<std::optional<T>> convert(PyObject* object) {
        if (object == Py_None) return std::optional<T>();
        PY_TRY(T value, ArgConversion<T>::convert(object));
        return std::optional<T>(std::move(value));
    }
    // Only None can be shown for a type without a written form (a sequence).
    static void show(std::string& out, const std::optional<T>& value) {
        if constexpr (requires { ArgConversion<T>::show(out, *value); }) {
            if (value) return ArgConversion<T>::show(out, *value);
        }
        out += "None";
    }
};

// The conversion of a type resolved last: `Coerce(object, fallback)`, where the
// object is null when absent and the fallback is the parameter's default.
template <class T, PyResult<T> (*Coerce)(PyObject*, const T&)>
struct ResolvedLastConversion {
    static constexpr bool kResolvedLast = true;
    static PyResult<T> resolve(PyObject* object, const T& fallback) { return Coerce(object, fallback); }
};

template <class T>
concept ResolvedLast = ArgConversion<T>::kResolvedLast;

// ---- parameter declarations ------------------------------------------------------

struct KeywordOnly {};
// Every parameter declared after it is keyword-only.
inline constexpr KeywordOnly kw_only{};

template <class M>
struct MemberPointer;
template <class R, class T>
struct MemberPointer<T R::*> {
    using Record = R;
    using Value = T;
};

// Fills the field `Member` of the record being built (default-made first);
// absent keeps the field's default, its initialiser in the record's definition.
template <auto Member>
struct FieldParam {
    using Record = typename MemberPointer<decltype(Member)>::Record;
    using Value = typename MemberPointer<decltype(Member)>::Value;
    static constexpr bool kRequired = false;
    const char* name;

    static Value& slot(Record& record) { return record.*Member; }
    static Value initial() { return Record{}.*Member; }
};

// A value handed to the body; required, or with a default given here.
template <class T, bool Required>
struct ValueParam {
    using Value = T;
    static constexpr bool kRequired = Required;
    const char* name;
    [[no_unique_address]] std::conditional_t<Required, std::monostate, T> fallback{};

    // The value before conversion: the default, or empty for a required parameter.
    Value initial() const {
        if constexpr (!Required) return fallback;
        else return Value{};
    }
};

template <auto Member>
requires std::is_member_object_pointer_v<decltype(Member)>
constexpr FieldParam<Member> arg(const char* name) { return {name}; }

template <class T>
constexpr ValueParam<T, true> arg(const char* name) {
    return {name};
}

template <class T>
constexpr ValueParam<T, false> arg(const char* name, T fallback) {
    return {name, std::move(fallback)};
}

// ---- signatures -------------------------------------------------------------------

template <class Params>
struct Signature {
    static constexpr std::size_t kCount = std::tuple_size_v<Params>;
    const char* name;
    Params params;
    std::size_t positional;  // parameters before the keyword-only marker
    std::size_t required;    // leading required ones
    std::array<const char*, kCount> names;

    ArgSpec arg_spec(const char* class_name) const {
        std::span<const char* const> all(names);
        return {name, class_name, all.first(positional), required, all.subspan(positional)};
    }
};

namespace detail {

template <class Item>
constexpr auto param_tuple(const Item& item) {
    if constexpr (std::is_same_v<Item, KeywordOnly>) return std::tuple<>();
    else return std::tuple<Item>(item);
}

template <class... Items>
constexpr std::size_t marker_position() {
    constexpr bool is_marker[] = {std::is_same_v<Items, KeywordOnly>..., false};
    for (std::size_t i = 0; i < sizeof...(Items); ++i)
        if (is_marker[i]) return i;
    return sizeof...(Items);
}

}  // namespace detail

template <class... Items>
constexpr auto signature(const char* name, Items... items) {
    using Params = decltype(std::tuple_cat(detail::param_tuple(items)...));
    Signature<Params> out{name, std::tuple_cat(detail::param_tuple(items)...), 0, 0, {}};
    out.positional = detail::marker_position<Items...>();
    std::apply(
        [&](const auto&... p) {
            std::size_t i = 0;
            bool leading = true;
            ((out.names[i] = p.name, leading = leading && std::remove_cvref_t<decltype(p)>::kRequired,
              out.required += leading ? 1 : 0,
              // A required parameter after an optional or keyword-only one cannot be parsed.
              (std::remove_cvref_t<decltype(p)>::kRequired && (!leading || i >= out.positional))
                  ? throw std::logic_error("required parameters lead the positional ones")
                  : void(),
              ++i),
             ...);
        },
        out.params);
    if (out.names.size() > kMaxParameters) throw std::logic_error("too many parameters");
    return out;
}

// ---- conversion ---------------------------------------------------------------------

// The values a signature of ValueParams hands to its body, in order.
template <class Params>
struct ValuesTuple;
template <class... P>
struct ValuesTuple<std::tuple<P...>> {
    using type = std::tuple<typename P::Value...>;
};
template <const auto& Sig>
using ValuesOf = typename ValuesTuple<decltype(Sig.params)>::type;

namespace detail {

template <class P>
concept FillsField = requires {
    typename P::Record;
};

template <std::size_t I, class P, class Target>
auto& slot_of(Target& target) {
    if constexpr (FillsField<P>) return P::slot(target);
    else return std::get<I>(target);
}

// One parameter of one pass; false stops the conversion with `error` set.
template <bool Last, std::size_t I, class P, class Target>
bool convert_one(const P& /*param*/, const Args& args, Target& target, std::optional<PendingError>& error) {
    using Value = typename P::Value;
    if constexpr (ResolvedLast<Value> != Last) {
        return true;
    } else {
        Value& slot = slot_of<I, P>(target);
        PyObject* object = args.object(I);
        // The slot holds the default already; absent keeps it.
        if (object == nullptr && !Last) return true;
        PyResult<Value> converted = [&] {
            if constexpr (Last) return ArgConversion<Value>::resolve(object, slot);
            else return args.named(I, ArgConversion<Value>::convert(object));
        }();
        if (!converted.ok()) {
            error.emplace(std::move(converted).error());
            return false;
        }
        slot = std::move(converted).value();
        return true;
    }
}

template <bool Last, const auto& Sig, class Target, std::size_t... I>
bool convert_pass(const Args& args, Target& target, std::optional<PendingError>& error, std::index_sequence<I...>) {
    return (convert_one<Last, I>(std::get<I>(Sig.params), args, target, error) && ...);
}

}  // namespace detail

// Converts parsed arguments into `target` (the record whose fields the
// parameters fill, or ValuesOf<Sig> made from each parameter's initial()): every ordinary parameter in declaration
// order, then every resolved-last one in declaration order.
template <const auto& Sig, class Target>
Status convert_args(const Args& args, Target& target) {
    using Indices = std::make_index_sequence<std::remove_cvref_t<decltype(Sig)>::kCount>;
    std::optional<PendingError> error;
    if (!detail::convert_pass<false, Sig>(args, target, error, Indices{}) ||
        !detail::convert_pass<true, Sig>(args, target, error, Indices{}))
        return std::move(*error);
    return kOk;
}

// ---- text signatures ---------------------------------------------------------------

// "(loss=None, *, tol=1e-8)", or "($self, r)" for a method.
template <const auto& Sig>
std::string text_signature(bool method) {
    std::string out = "(";
    if (method) out += "$self";
    std::size_t index = 0;
    std::apply(
        [&](const auto&... p) {
            auto one = [&](const auto& param) {
                using P = std::remove_cvref_t<decltype(param)>;
                if (out.size() > 1) out += ", ";
                if (index++ == Sig.positional) out += "*, ";
                out += param.name;
                if constexpr (!P::kRequired) {
                    out += '=';
                    if constexpr (ResolvedLast<typename P::Value>) out += "None";
                    else ArgConversion<typename P::Value>::show(out, param.initial());
                }
            };
            (one(p), ...);
        },
        Sig.params);
    return out + ")";
}

}  // namespace _tolvane_py::binding
