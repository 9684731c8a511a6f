/*
 * Renders a double as the shortest text that reads back as the same value, in the form text
 * signatures show defaults.
 */
#include "binding/signature.hpp"

#include <charconv>

namespace _tolvane_py::binding {

std::string float_literal(double value) {
    char buffer[32];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, written.ptr);
    const std::size_t exponent = text.find('e');
    if (exponent != std::string::npos) {
        // "1e-08" -> "1e-8", "1e+20" -> "1e20"
        std::size_t digits = exponent + 1;
        // The zero-stripping loop stops one digit before the end, so an all-zero exponent keeps
        // its last digit.
        if (text[digits] == '+') text.erase(digits, 1);
        else if (text[digits] == '-') ++digits;
        while (digits + 1 < text.size() && text[digits] == '0') text.erase(digits, 1);
    } else if (text.find_first_of(".ni") == std::string::npos) {
        // Only text without a point, n or i lands here, so inf and nan get no suffix.
        text += ".0";  // a float reads as a float: 2.0, not 2
    }
    return text;
}

}  // namespace _tolvane_py::binding
