/*
 * Tests parse_csv, which reads text made of a header line and rows of numbers into a dataset whose
 * x has n_features columns plus one y value per row. The cases cover empty input, line-ending and
 * white-space variants, the number grammar with overflow, underflow and rounding, signed zeros and
 * NaNs, and faults. Faults are thrown as InternalFault, and the tests compare their message text
 * exactly.
 */
#include <brimsel/datasets/csv_reader.hpp>

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/datasets/datasets.hpp>
#include <brimsel_core/fault.hpp>

namespace {

namespace ds = brimsel::datasets;

using tolvane_testing::kInf;

// Returns the fault message, or a fixed marker when parsing succeeds, so an unexpected success
// still fails the string comparison with a readable value.
std::string fault_message(std::string_view text, std::size_t n_features) {
    try {
        ds::parse_csv(text, n_features);
    } catch (const brimsel_core::InternalFault& f) {
        return f.message();
    }
    return "<no fault>";
}

TEST(CsvReader, HeaderOnlyOrEmptyText) {
    // A header alone, with or without a newline, empty text and blank or white-space lines after
    // the header all give zero rows, while x keeps its n_features columns.
    for (std::string_view text : {"a,b,c\n", "a,b,c", "", "a,b,c\n\n   \n"}) {
        const auto d = ds::parse_csv(text, 2);
        EXPECT_EQ(d.x.rows(), 0) << text;
        EXPECT_EQ(d.x.cols(), 2) << text;
        EXPECT_EQ(d.y.size(), 0) << text;
    }
}

TEST(CsvReader, LayoutVariantsParseAlike) {
    const auto plain = ds::parse_csv("h1,h2,h3\n1,2,3\n4.5,-6,7e1\n", 2);
    // The fourth variant has a three-field header against the one-word header elsewhere, so the
    // header's content is not compared with the rows.
    const std::vector<std::string_view> variants = {
        "h1,h2,h3\r\n1,2,3\r\n4.5,-6,7e1\r\n",
        "h1,h2,h3\n1,2,3\n4.5,-6,7e1",
        "h1,h2,h3\n\n 1 , 2,3 \n\t\n4.5,\t-6 ,  7e1\n\n",
        "anything at all,,\r\n  1,2,3\r\n\r\n\v4.5,-6,7e1\f\r\n",
        // NO-BREAK SPACE, IDEOGRAPHIC SPACE and LINE SEPARATOR are white space too.
        "h\n\u00A01,2\u3000,3\n4.5,-6,7e1\u2028\n",
    };
    for (const auto text : variants) {
        const auto d = ds::parse_csv(text, 2);
        EXPECT_EQ(d.x, plain.x) << text;
        EXPECT_EQ(d.y, plain.y) << text;
    }
}

struct NumberCase {
    std::string_view field;
    double expected;
};

TEST(CsvReader, NumberGrammarAndRounding) {
    const std::vector<NumberCase> cases = {
        {"+1.5", 1.5},
        {"-2e3", -2000.0},
        {".5", 0.5},
        {"1.", 1.0},
        {"1E+2", 100.0},
        {"00012.50", 12.5},
        {"0.1", 0.1},
        {"inf", kInf},
        {"INFINITY", kInf},
        {"-Inf", -kInf},
        {"+infinity", kInf},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e99999999999999999999", kInf},
        {"1.7976931348623159e308", kInf},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1e-400", 0.0},
        {"0.0000001e-320", 0.0},
        {"2.4703282292062328e-324", std::numeric_limits<double>::denorm_min()},
        {"2.4703282292062327e-324", 0.0},
        {"0e999999", 0.0},
        {"9007199254740993", 9007199254740992.0},  // 2^53 + 1 rounds to even
    };
    for (const auto& c : cases) {
        const std::string text = "h\n" + std::string(c.field) + "\n";
        // With n_features = 0 the single field becomes y and x has no columns.
        const auto d = ds::parse_csv(text, 0);
        ASSERT_EQ(d.y.size(), 1) << c.field;
        EXPECT_EQ(d.y[0], c.expected) << c.field;
    }
    // Underflow to zero keeps the sign, like a literal -0.
    const auto neg_zero = ds::parse_csv("h\n-1e-400,-0\n", 1);
    EXPECT_TRUE(std::signbit(neg_zero.x(0, 0)) && neg_zero.x(0, 0) == 0.0);
    EXPECT_TRUE(std::signbit(neg_zero.y[0]) && neg_zero.y[0] == 0.0);
    // A NaN takes its sign from the literal.
    const auto nans = ds::parse_csv("h\nnan,-NaN\n", 1);
    EXPECT_TRUE(std::isnan(nans.x(0, 0)) && !std::signbit(nans.x(0, 0)));
    EXPECT_TRUE(std::isnan(nans.y[0]) && std::signbit(nans.y[0]));
}

TEST(CsvReader, FieldFaults) {
    // A field that is empty or holds only white space gives the first message; any other
    // unparsable text gives the second.
    const std::string empty = "dataset field is not numeric: cannot parse float from empty string";
    const std::string invalid = "dataset field is not numeric: invalid float literal";
    const std::vector<std::pair<std::string_view, std::string>> cases = {
        {"h\n1,2,\n", empty},
        {"h\n,1,2\n", empty},
        {"h\n1,,2\n", empty},
        {"h\n1, \t,2\n", empty},
        {"h\n1,2e,3\n", invalid},
        {"h\n1,e5,3\n", invalid},
        {"h\n1,.,3\n", invalid},
        {"h\n1,-,3\n", invalid},
        {"h\n1,++1,3\n", invalid},
        {"h\n1,1.2.3,3\n", invalid},
        {"h\n1,0x10,3\n", invalid},
        {"h\n1,nan(1),3\n", invalid},
        {"h\n1,infinit,3\n", invalid},
        {"h\n1,1 2,3\n", invalid},
        {"h\n1,1e+,3\n", invalid},
        // A bad number in a later row takes precedence over an earlier width error.
        {"h\n1,2,3,4\n5,x,6\n", invalid},
    };
    // n_features = 2, so each row must have 3 fields.
    for (const auto& [text, message] : cases) EXPECT_EQ(fault_message(text, 2), message) << text;
}

TEST(CsvReader, RowWidthFault) {
    // Rows that are too wide and too narrow both give the same message naming the expected field
    // count.
    EXPECT_EQ(fault_message("h\n1,2,3\n1,2,3,4\n", 2), "dataset row width mismatch: expected 3 columns");
    EXPECT_EQ(fault_message("h\n1,2\n", 2), "dataset row width mismatch: expected 3 columns");
    EXPECT_EQ(fault_message(ds::STACKLOSS_CSV, 2), "dataset row width mismatch: expected 3 columns");
}

}  // namespace
