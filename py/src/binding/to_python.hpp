#pragma once
// What a body returns, turned into the call's outcome: a Python object, or
// the pending error. A body may return a Ref, a plain value (float, count,
// flag, text, optional float, vector, matrix, list of counts or flags), a
// PyResult of either, or a library Result, whose error becomes RobustError:
//
//     return library_result(self.scale.scale(data));   // value or RobustError

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include "binding/array_args.hpp"
#include "binding/convert.hpp"
#include "binding/object.hpp"
#include "binding/py_result.hpp"
#include "error/robust_error.hpp"

namespace _tolvane_py::binding {

// A library Result as a PyResult: its error becomes the pending RobustError.
template <class T>
PyResult<T> library_result(brimsel_core::Result<T>&& result) {
    if (!result.ok()) return error::to_py_err(result.error());
    return std::move(result).value();
}

template <class T>
inline constexpr bool kIsPyResult = false;
template <class T>
inline constexpr bool kIsPyResult<PyResult<T>> = true;
template <class T>
inline constexpr bool kIsLibraryResult = false;
template <class T>
inline constexpr bool kIsLibraryResult<brimsel_core::Result<T>> = true;

template <class T>
PyResult<Ref> to_python(T&& value) {
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<V, PyResult<Ref>>) {
        return std::forward<T>(value);
    } else if constexpr (std::is_same_v<V, Ref>) {
        return Ref(std::forward<T>(value));
    } else if constexpr (kIsPyResult<V>) {
        if (!value.ok()) return std::move(value).error();
        return to_python(std::move(value).value());
    } else if constexpr (kIsLibraryResult<V>) {
        if (!value.ok()) return error::to_py_err(value.error());
        return to_python(std::move(value).value());
    } else if constexpr (std::is_same_v<V, double>) {
        return py_float(value);
    } else if constexpr (std::is_same_v<V, bool>) {
        return py_bool(value);
    } else if constexpr (std::is_same_v<V, std::uint64_t>) {
        return py_count(value);
    } else if constexpr (std::is_same_v<V, std::optional<double>>) {
        return py_optional_float(value);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
        return py_str(value);
    } else if constexpr (std::is_same_v<V, brimsel_core::Vector>) {
        return py_array(value);
    } else if constexpr (std::is_same_v<V, brimsel_core::Matrix>) {
        return py_matrix(value);
    } else if constexpr (std::is_same_v<V, std::vector<std::uint64_t>>) {
        return py_count_list(value);
    } else if constexpr (std::is_same_v<V, std::vector<bool>>) {
        return py_bool_list(value);
    } else {
        static_assert(sizeof(V) == 0, "no Python form for this type");
    }
}

}  // namespace _tolvane_py::binding
