#pragma once
// Argument parsing: matches a call's positional tuple and keyword dictionary to
// a callable's parameters and produces the interpreter-style TypeError texts.
// Conversion happens afterwards, parameter by parameter (binding/signature.hpp),
// and Args::named names the parameter in a failed conversion's TypeError.

#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

inline constexpr std::size_t kMaxParameters = 8;

// What the parser needs of a callable (made from its Signature). Parameters are numbered
// positional-or-keyword first, then keyword-only; the first `required`
// positional ones are required, no keyword-only one is.
struct ArgSpec {
    const char* name;
    const char* class_name;  // null for a module function
    std::span<const char* const> positional;
    std::size_t required;
    std::span<const char* const> keyword_only;

    std::size_t count() const noexcept { return positional.size() + keyword_only.size(); }
    const char* parameter(std::size_t index) const noexcept {
        return index < positional.size() ? positional[index] : keyword_only[index - positional.size()];
    }
    // "{}()" for a module function, "{}.{}()" for a method or constructor.
    std::string shown_name() const;
};

class Args {
public:
    explicit Args(const ArgSpec& spec) noexcept : spec_(spec) {}

    // The object given for parameter `index` (borrowed), or null when absent.
    PyObject* object(std::size_t index) const noexcept { return slots_[index]; }
    void set(std::size_t index, PyObject* object) noexcept { slots_[index] = object; }
    const ArgSpec& spec() const noexcept { return spec_; }

    // Applies the "argument '{}': {}" rule to a conversion result of parameter `index`.
    template <class T>
    PyResult<T> named(std::size_t index, PyResult<T> result) const {
        if (result.ok()) return result;
        return std::move(result).error().for_argument(spec_.parameter(index));
    }

private:
    ArgSpec spec_;  // a copy: callers may build their description on the fly
    std::array<PyObject*, kMaxParameters> slots_{};
};

// Matches `args` (a tuple) and `kwargs` (a dict or null) to the parameters.
PyResult<Args> parse_args(const ArgSpec& spec, PyObject* args, PyObject* kwargs);

}  // namespace _tolvane_py::binding
