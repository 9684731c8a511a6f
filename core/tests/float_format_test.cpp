/*
 * Pins two float-to-text routines. format_float writes the shortest round-trip digits in
 * positional form, never with an exponent. append_float_element appends to a string, adds ".0" to
 * integral values, and switches to exponent notation for small or large magnitudes. Both write NaN
 * without a sign and infinities as "inf" or "-inf".
 */
#include <brimsel_core/float_format.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <limits>
#include <string>

namespace {

using brimsel_core::append_float_element;
using brimsel_core::format_float;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

struct Case {
    double value;
    const char* text;
};

TEST(FormatFloat, ShortestPositionalForm) {
    const Case cases[] = {
        {1.0, "1"},
        {2.5, "2.5"},
        {1e-8, "0.00000001"},
        {1e20, "100000000000000000000"},
        {1.345, "1.345"},
        {-1.5, "-1.5"},
        {-0.0, "-0"},
        {0.0, "0"},
        {kNaN, "NaN"},
        {-kNaN, "NaN"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.482602218505602, "1.482602218505602"},
    };
    // Streaming the expected text names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(FormatFloat, SmallestSubnormalIsWrittenOutInFull) {
    std::string expected = "0." + std::string(323, '0') + "5";
    EXPECT_EQ(format_float(std::numeric_limits<double>::denorm_min()), expected);
}

// The cases mark the switch points: 1e-4 stays positional while 1e-5 becomes "1e-5", and
// 9999999999999998 stays positional while 1e16 does not. Exponents have no plus sign and no
// leading zeros.
TEST(FormatFloatElement, KeepsAFractionalDigitOrSwitchesToExponent) {
    const Case cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {2.5, "2.5"},
        {1e-4, "0.0001"},
        {1e-5, "1e-5"},
        {2.5e-7, "2.5e-7"},
        {1.5e16, "1.5e16"},
        {1e16, "1e16"},
        {9999999999999998.0, "9999999999999998.0"},
        {-1.25e-300, "-1.25e-300"},
        {1e300, "1e300"},
        {kNaN, "NaN"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {-35.0, "-35.0"},
    };
    for (const auto& c : cases) {
        std::string out;
        // out starts empty, so the whole result is exactly the appended text.
        append_float_element(out, c.value);
        EXPECT_EQ(out, c.text) << c.text;
    }
}

}  // namespace
