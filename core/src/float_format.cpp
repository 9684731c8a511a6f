#include "float_format.hpp"

#include <charconv>
#include <cmath>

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

std::string format_float(double value) {
    std::string out;
    append_float(out, value);
    return out;
}

}  // namespace brimsel_core
