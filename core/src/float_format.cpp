/*
 * Writes doubles as text. NaN and the infinities get fixed words, and finite values come from
 * std::to_chars, which gives the shortest digits that read back to the same double. append_float
 * always lays these digits out positionally. append_float_element does so only for zero and for
 * magnitudes in [1e-4, 1e16), adding '.0' where the output has no point; other magnitudes use
 * scientific form with a trimmed exponent.
 */
#include "float_format.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace brimsel_core {

void append_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Fixed notation without a precision is the shortest round-trip digits
    // laid out positionally; the widest case (the smallest subnormal) needs
    // 327 characters.
    char buffer[400];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
}

void append_float_element(std::string& out, double value) {
    if (!std::isfinite(value)) {
        append_float(out, value);
        return;
    }
    char buffer[400];
    double magnitude = std::fabs(value);
    if (magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
        out += digits;
        // Keeps the text visibly a float: 2.0 comes out of to_chars as "2" and becomes "2.0", and
        // -0.0 becomes "-0.0".
        if (digits.find('.') == std::string_view::npos) out += ".0";
        return;
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    out += text.substr(0, e);
    out += 'e';
    std::string_view exponent = text.substr(e + 1);
    // to_chars writes exponents such as "e+20" or "e-05". Here the '+' is dropped and the leading
    // zeros below are stripped, so 1e20 gives "1e20" and 1e-5 gives "1e-5".
    if (exponent.front() == '+') exponent.remove_prefix(1);
    if (exponent.front() == '-') {
        out += '-';
        exponent.remove_prefix(1);
    }
    while (exponent.size() > 1 && exponent.front() == '0') exponent.remove_prefix(1);
    out += exponent;
}

std::string format_float(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

}  // namespace brimsel_core
