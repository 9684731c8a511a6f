#pragma once
// PyResult<T>: what a body computes, a value or the Python error that stopped it.

#include <utility>
#include <variant>

#include "binding/pending_error.hpp"

namespace _tolvane_py::binding {

template <class T>
class [[nodiscard]] PyResult {
public:
    PyResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    PyResult(PendingError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const noexcept { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    PendingError& error() & { return std::get<1>(state_); }
    PendingError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, PendingError> state_;
};

// Success of an operation that yields nothing.
using Status = PyResult<std::monostate>;
inline constexpr std::monostate kOk{};

}  // namespace _tolvane_py::binding

// Evaluates a PyResult expression; on error returns that error from the
// enclosing function, else binds the value to `target`.
#define TOLVANE_PY_CONCAT_INNER(a, b) a##b
#define TOLVANE_PY_CONCAT(a, b) TOLVANE_PY_CONCAT_INNER(a, b)
#define PY_TRY(target, expr)                                                                                        \
    auto TOLVANE_PY_CONCAT(py_try_, __LINE__) = (expr);                                                             \
    if (!TOLVANE_PY_CONCAT(py_try_, __LINE__).ok()) return std::move(TOLVANE_PY_CONCAT(py_try_, __LINE__)).error(); \
    target = std::move(TOLVANE_PY_CONCAT(py_try_, __LINE__)).value()
// The same for a Status: only the error matters.
#define PY_CHECK(expr)                                                          \
    do {                                                                        \
        auto py_check_result_ = (expr);                                         \
        if (!py_check_result_.ok()) return std::move(py_check_result_).error(); \
    } while (0)
