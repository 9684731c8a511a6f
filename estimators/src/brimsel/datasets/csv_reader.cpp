/*
 * Turns comma-separated text into a row-major design matrix and a response vector. parse_csv
 * splits the text at line feeds, drops the first line as a header, trims each later line and skips
 * it if blank, then splits it at commas and passes each trimmed field to parse_number.
 * parse_number checks a decimal grammar itself and only then calls std::from_chars, so partial
 * matches are rejected. All rows are parsed before any width is checked, and every failure goes
 * through brimsel_core::fault.
 */
#include <brimsel/datasets/csv_reader.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <brimsel_core/fault.hpp>

namespace brimsel::datasets {

namespace {

bool is_white_space(std::uint32_t c) {
    // 0x85 and 0xA0 match only after decode_utf8 has read a two-byte sequence; a lone byte of that
    // value is a continuation byte, so it is malformed and counts as content.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes one UTF-8 code point at the start of `s`; 0 bytes when malformed.
std::size_t decode_utf8(std::string_view s, std::uint32_t& code) {
    if (s.empty()) return 0;
    const auto lead = static_cast<unsigned char>(s[0]);
    std::size_t len;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        len = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        len = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        len = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    if (s.size() < len) return 0;
    // Each continuation byte must have the form 10xxxxxx and adds six bits: E3 80 80 gives 0x3 <<
    // 12 = 0x3000, which is white space.
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0u) != 0x80u) return 0;
        code = (code << 6) | (b & 0x3Fu);
    }
    return len;
}

// Trims Unicode White_Space at both ends; malformed UTF-8 counts as content.
std::string_view trim(std::string_view s) {
    std::uint32_t code = 0;
    for (;;) {
        // Stops at the first malformed byte just as it stops at content, because a length of 0
        // ends the loop.
        const std::size_t len = decode_utf8(s, code);
        if (len == 0 || !is_white_space(code)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // Steps back over at most three continuation bytes to find where the last code point may
        // start. If that tail does not decode to exactly its own length, it is taken as content
        // and trimming stops.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0u) == 0x80u) {
            --start;
        }
        const std::string_view last = s.substr(start);
        if (decode_utf8(last, code) != last.size() || !is_white_space(code)) break;
        s.remove_suffix(last.size());
    }
    return s;
}

// Folds only ASCII letters, so lower_word must already be lowercase ASCII.
bool equals_ignoring_case(std::string_view s, std::string_view lower_word) {
    if (s.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_word[i]) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void not_numeric(std::string_view why) {
    brimsel_core::fault("dataset field is not numeric: " + std::string(why));
}

// An optional sign, then inf, infinity or nan in any case, or digits with an
// optional point and fraction (at least one digit) and an optional exponent;
// correctly rounded, overflow to infinity and underflow to zero.
double parse_number(std::string_view field) {
    // Reached by an empty field, as in "1,,2", since trim leaves the middle field empty.
    if (field.empty()) not_numeric("cannot parse float from empty string");
    bool negative = false;
    std::string_view body = field;
    // The sign is taken off here and put back at the end, so it applies to inf and nan too. A
    // second sign, as in "+-1", leaves no digits and faults.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    double value;
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        value = std::numeric_limits<double>::infinity();
    } else if (equals_ignoring_case(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // Validate the grammar first: from_chars alone would accept a prefix
        // ("1e") and forms such as "nan(1)".
        std::size_t i = 0;
        std::size_t int_digits = 0;
        std::size_t frac_digits = 0;
        // Decimal order of the first non-zero digit, before the exponent.
        std::int64_t order = 0;
        bool nonzero_seen = false;
        // order ends as the decimal exponent of the leading non-zero digit: "123.4" gives 2 and
        // "0.00123" gives -3. An all-zero value keeps 0.
        while (i < body.size() && is_digit(body[i])) {
            if (nonzero_seen) {
                ++order;
            } else if (body[i] != '0') {
                nonzero_seen = true;
            }
            ++i;
            ++int_digits;
        }
        if (i < body.size() && body[i] == '.') {
            ++i;
            while (i < body.size() && is_digit(body[i])) {
                if (!nonzero_seen) {
                    --order;
                    if (body[i] != '0') nonzero_seen = true;
                }
                ++i;
                ++frac_digits;
            }
        }
        if (int_digits + frac_digits == 0) not_numeric("invalid float literal");
        std::int64_t exponent = 0;
        if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
            ++i;
            bool exponent_negative = false;
            if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
                exponent_negative = body[i] == '-';
                ++i;
            }
            if (i == body.size() || !is_digit(body[i])) not_numeric("invalid float literal");
            while (i < body.size() && is_digit(body[i])) {
                // Digits past the cap are read but ignored, which keeps the exponent and order +
                // exponent far from overflow.
                if (exponent < 1'000'000'000) exponent = exponent * 10 + (body[i] - '0');
                ++i;
            }
            if (exponent_negative) exponent = -exponent;
        }
        // Any leftover character, such as a space inside the field or a second point, faults here.
        if (i != body.size()) not_numeric("invalid float literal");

        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
        // For example, "1e400" has order + exponent = 400 and becomes infinity, while "1e-400"
        // becomes 0.0.
        if (ec == std::errc::result_out_of_range) {
            // Only magnitudes beyond about 1e308 or below about 1e-324 get
            // here, so the sign of the decimal order tells which way it went.
            value = order + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        } else if (ec != std::errc() || end != body.data() + body.size()) {
            not_numeric("invalid float literal");
        }
    }
    // Negating last means "-nan" gives a NaN with its sign bit set and "-0" gives -0.0.
    return negative ? -value : value;
}

}  // namespace

Dataset parse_csv(std::string_view text, std::size_t n_features) {
    // The bound keeps p and the width n_features + 1 representable once cast to Eigen::Index.
    if (n_features >= static_cast<std::size_t>(std::numeric_limits<Eigen::Index>::max())) {
        brimsel_core::fault("dataset feature count out of range");
    }

    std::vector<std::vector<double>> rows;
    bool header = true;
    while (!text.empty()) {
        // A last line without a line feed is taken whole. A text ending in a line feed adds no
        // empty line, because the loop stops once text is empty.
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        if (feed == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(feed + 1);
            // Only lines followed by a line feed lose a carriage return here; a final one keeps it
            // until trim removes it as white space.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        // The header is dropped before trimming, so the first line is skipped even when it is
        // blank or not numeric.
        if (header) {
            header = false;
            continue;
        }
        line = trim(line);
        if (line.empty()) continue;

        // Every kept line gives at least one field, and a trailing comma adds an empty field,
        // which faults in parse_number.
        std::vector<double>& fields = rows.emplace_back();
        for (;;) {
            const std::size_t comma = line.find(',');
            fields.push_back(parse_number(trim(line.substr(0, comma))));
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
        }
    }

    // Runs only after every line is parsed, which is why a bad number anywhere faults before any
    // width error.
    for (const auto& fields : rows) {
        if (fields.size() != n_features + 1) {
            brimsel_core::fault("dataset row width mismatch: expected " + std::to_string(n_features + 1) + " columns");
        }
    }

    const auto n = static_cast<Eigen::Index>(rows.size());
    const auto p = static_cast<Eigen::Index>(n_features);
    // With no data rows this gives an n = 0 by p matrix and an empty y.
    Dataset data{decltype(Dataset::x)::Zero(n, p), brimsel_core::Vector::Zero(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        const auto& fields = rows[static_cast<std::size_t>(i)];
        for (Eigen::Index j = 0; j < p; ++j) data.x(i, j) = fields[static_cast<std::size_t>(j)];
        data.y[i] = fields[n_features];
    }
    return data;
}

}  // namespace brimsel::datasets
