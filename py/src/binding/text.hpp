#pragma once
// Small text helpers shared by the conversions and error messages.

#include <optional>
#include <string>
#include <string_view>

#include "binding/python.hpp"

namespace _tolvane_py::binding {

// The UTF-8 content of a str (or str subclass); empty when the object is not a
// str or cannot be encoded (a lone surrogate). Clears any error it causes.
std::optional<std::string> utf8_of(PyObject* text);
// str(object) as UTF-8 (lone surrogates encoded as they are), or `fallback`
// when str() fails (the failure is cleared).
std::string str_of(PyObject* object, std::string_view fallback = "<unprintable>");
// The __qualname__ of the object's type, as error messages show it.
std::string type_qualname(PyObject* object);

}  // namespace _tolvane_py::binding

namespace _tolvane_py::binding {

// `text` as a double-quoted literal with backslash escapes (quote, backslash,
// line controls, NUL; other control characters as \u{..}), for messages that
// must show exactly which name was not understood.
std::string quoted_literal(std::string_view text);

}  // namespace _tolvane_py::binding
