/*
 * Turns Python objects into UTF-8 text for conversions and messages, and quotes names for error
 * text. Each helper that calls into the interpreter clears any error it causes and answers with an
 * empty optional or a fallback string, so no exception is left pending.
 */
#include "binding/text.hpp"

#include "binding/object.hpp"

namespace _tolvane_py::binding {

std::optional<std::string> utf8_of(PyObject* text) {
    // A null or non-str object returns empty before any call, so no error state is touched.
    if (text == nullptr || !PyUnicode_Check(text)) return std::nullopt;
    // PyUnicode_AsUTF8AndSize joins the limited API only in 3.10.
    Ref bytes = Ref::steal(PyUnicode_AsUTF8String(text));
    if (!bytes) {
        // An encoding failure (a lone surrogate under strict UTF-8) is dropped here, and the
        // caller only sees the empty optional.
        PyErr_Clear();
        return std::nullopt;
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) {
        PyErr_Clear();
        return std::nullopt;
    }
    return std::string(data, static_cast<std::size_t>(size));
}

// Unlike utf8_of, this accepts any object, because PyObject_Str runs its __str__ first.
std::string str_of(PyObject* object, std::string_view fallback) {
    Ref text = Ref::steal(PyObject_Str(object));
    if (!text) {
        PyErr_Clear();
        return std::string(fallback);
    }
    // Lone surrogates are kept (lazy errors decode them back), so that a
    // message shows str() as it is, whatever it holds.
    Ref bytes = Ref::steal(PyUnicode_AsEncodedString(text.get(), "utf-8", "surrogatepass"));
    char* data = nullptr;
    Py_ssize_t size = 0;
    // Either failure, encoding or reading the bytes, falls back to the same text.
    if (!bytes || PyBytes_AsStringAndSize(bytes.get(), &data, &size) != 0) {
        PyErr_Clear();
        return std::string(fallback);
    }
    return std::string(data, static_cast<std::size_t>(size));
}

std::string type_qualname(PyObject* object) {
    // PyType_GetQualName joins the limited API only in 3.11.
    Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object)), "__qualname__"));
    if (!name) {
        PyErr_Clear();
        return "?";
    }
    // str_of also copes with a __qualname__ that is not a str, still answering "?" on failure.
    return str_of(name.get(), "?");
}

}  // namespace _tolvane_py::binding

namespace _tolvane_py::binding {

// Works byte by byte, so a multi-byte UTF-8 character passes through unchanged.
std::string quoted_literal(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default: {
                auto byte = static_cast<unsigned char>(c);
                if (byte < 0x20 || byte == 0x7f) {
                    out += "\\u{";
                    if (byte >= 0x10) out += kHex[byte >> 4];
                    out += kHex[byte & 0xf];
                    out += '}';
                } else {
                    out += c;
                }
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace _tolvane_py::binding
