/*
 * Writes doubles as text in two styles. append_float lays out the shortest round-trip digits
 * positionally, with no exponent. append_float_element picks the fixed or the exponent form by
 * magnitude. format_float wraps append_float into a new string. Both styles start from
 * std::to_chars, which yields the shortest digits that read back to the same double, and then
 * reshape its output.
 */
#include <brimsel_core/float_format.hpp>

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
    // The shortest round-trip significant digits, laid out positionally. They
    // come from the scientific form: the fixed form minimises characters
    // instead, and for large magnitudes prints the exact integer value (1e23
    // as 99999999999999991611392, the largest double with all 309 digits).
    char buffer[32];
    // The scientific form needs at most 17 significant digits, a sign, a point, 'e' and a signed
    // three-digit exponent, which fits in 32 bytes.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    // Scientific output always has an exponent, so e_pos is found. Dropping the mantissa's point
    // leaves only the significant digits.
    const std::size_t e_pos = text.find('e');
    std::string digits;
    for (char ch : text.substr(0, e_pos)) {
        if (ch != '.') digits += ch;
    }
    int exponent = 0;
    std::string_view exponent_text = text.substr(e_pos + 1);
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    const int count = static_cast<int>(digits.size());
    // For example, 1.5e3 gives digits "15" and exponent 3, so two zeros follow: "1500". 1.25 has
    // exponent 0 and splits after one digit: "1.25". 1e-8 has exponent -8 and takes the last
    // branch.
    if (exponent >= count - 1) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent - (count - 1)), '0');
    } else if (exponent >= 0) {
        out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exponent + 1));
    } else {
        // -exponent - 1 zeros sit between the point and the first digit, so 1e-8 becomes "0."
        // followed by seven zeros and then "1".
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    }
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
        // Fixed output of a whole value is bare ("2" for 2.0), so ".0" is added. Zero lands here
        // as well, giving "0.0" or "-0.0".
        if (digits.find('.') == std::string_view::npos) out += ".0";
        return;
    }
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    out += text.substr(0, e);
    out += 'e';
    std::string_view exponent = text.substr(e + 1);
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
