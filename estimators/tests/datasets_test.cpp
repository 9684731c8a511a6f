#include <brimsel/datasets/datasets.hpp>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/fault.hpp>
#include "regression_reference_data.hpp"

namespace {

namespace ds = brimsel::datasets;

static_assert(decltype(ds::Dataset::x)::IsRowMajor, "X is handed out in row-major layout");

using tolvane_testing::kInf;

std::string fault_message(std::string_view text, std::size_t n_features) {
    try {
        ds::parse_csv(text, n_features);
    } catch (const brimsel_core::InternalFault& f) {
        return f.message();
    }
    return "<no fault>";
}

TEST(Datasets, TextSizes) {
    EXPECT_EQ(ds::STACKLOSS_CSV.size(), 284u);
    EXPECT_EQ(ds::STARS_CYG_CSV.size(), 481u);
    EXPECT_TRUE(ds::STACKLOSS_CSV.starts_with("AIRFLOW,WATERTEMP,ACIDCONC,STACKLOSS\n80,27,89,42\n"));
    EXPECT_TRUE(ds::STARS_CYG_CSV.starts_with("log.Te,log.light\n4.37,5.23\n"));
    EXPECT_TRUE(ds::STARS_CYG_CSV.ends_with("\n4.42,4.5\n"));
}

TEST(Datasets, Stackloss) {
    const auto d = ds::stackloss();
    ASSERT_EQ(d.x.rows(), 21);
    ASSERT_EQ(d.x.cols(), 3);
    ASSERT_EQ(d.y.size(), 21);
    EXPECT_EQ(d.x(0, 0), 80.0);
    EXPECT_EQ(d.x(0, 1), 27.0);
    EXPECT_EQ(d.x(0, 2), 89.0);
    EXPECT_EQ(d.y[0], 42.0);
    EXPECT_EQ(d.x(20, 0), 70.0);
    EXPECT_EQ(d.x(20, 2), 91.0);
    EXPECT_EQ(d.y[20], 15.0);
    // Column totals of the published table.
    EXPECT_EQ(d.x.col(0).sum(), 1269.0);
    EXPECT_EQ(d.x.col(1).sum(), 443.0);
    EXPECT_EQ(d.x.col(2).sum(), 1812.0);
    EXPECT_EQ(d.y.sum(), 368.0);
    // Row-major storage: the first row is contiguous.
    EXPECT_EQ(d.x.data()[1], 27.0);
}

TEST(Datasets, StarsCyg) {
    const auto d = ds::stars_cyg();
    ASSERT_EQ(d.x.rows(), 47);
    ASSERT_EQ(d.x.cols(), 1);
    ASSERT_EQ(d.y.size(), 47);
    EXPECT_EQ(d.x(10, 0), 3.49);
    EXPECT_EQ(d.y[10], 5.73);
    EXPECT_EQ(d.x(46, 0), 4.42);
    EXPECT_EQ(d.y[46], 4.5);
    EXPECT_NEAR(d.x.sum(), 202.57, 1e-11);
    EXPECT_NEAR(d.y.sum(), 235.57, 1e-11);
}

// Every value, against the copies the regression tests were written from
// (which carry an intercept column first).
TEST(Datasets, TablesMatchTheReferenceCopies) {
    const auto stack = ds::stackloss();
    const auto stack_ref = reference_data::stackloss();
    EXPECT_EQ(stack.x, stack_ref.x.rightCols(3));
    EXPECT_EQ(stack.y, stack_ref.y);
    const auto stars = ds::stars_cyg();
    const auto stars_ref = reference_data::stars_cyg();
    EXPECT_EQ(stars.x, stars_ref.x.rightCols(1));
    EXPECT_EQ(stars.y, stars_ref.y);
}

TEST(Datasets, EachCallReturnsNewArrays) {
    const auto a = ds::stackloss();
    const auto b = ds::stackloss();
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_NE(a.x.data(), b.x.data());
    EXPECT_NE(a.y.data(), b.y.data());
}

TEST(Datasets, HeaderOnlyOrEmptyText) {
    for (std::string_view text : {"a,b,c\n", "a,b,c", "", "a,b,c\n\n   \n"}) {
        const auto d = ds::parse_csv(text, 2);
        EXPECT_EQ(d.x.rows(), 0) << text;
        EXPECT_EQ(d.x.cols(), 2) << text;
        EXPECT_EQ(d.y.size(), 0) << text;
    }
}

TEST(Datasets, LayoutVariantsParseAlike) {
    const auto plain = ds::parse_csv("h1,h2,h3\n1,2,3\n4.5,-6,7e1\n", 2);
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

TEST(Datasets, NumberGrammarAndRounding) {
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
        const auto d = ds::parse_csv(text, 0);
        ASSERT_EQ(d.y.size(), 1) << c.field;
        EXPECT_EQ(d.y[0], c.expected) << c.field;
    }
    const auto neg_zero = ds::parse_csv("h\n-1e-400,-0\n", 1);
    EXPECT_TRUE(std::signbit(neg_zero.x(0, 0)) && neg_zero.x(0, 0) == 0.0);
    EXPECT_TRUE(std::signbit(neg_zero.y[0]) && neg_zero.y[0] == 0.0);
    const auto nans = ds::parse_csv("h\nnan,-NaN\n", 1);
    EXPECT_TRUE(std::isnan(nans.x(0, 0)) && !std::signbit(nans.x(0, 0)));
    EXPECT_TRUE(std::isnan(nans.y[0]) && std::signbit(nans.y[0]));
}

TEST(Datasets, FieldFaults) {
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
    for (const auto& [text, message] : cases) EXPECT_EQ(fault_message(text, 2), message) << text;
}

TEST(Datasets, RowWidthFault) {
    EXPECT_EQ(fault_message("h\n1,2,3\n1,2,3,4\n", 2),
              "dataset row width mismatch: expected 3 columns");
    EXPECT_EQ(fault_message("h\n1,2\n", 2), "dataset row width mismatch: expected 3 columns");
    EXPECT_EQ(fault_message(ds::STACKLOSS_CSV, 2), "dataset row width mismatch: expected 3 columns");
}

}  // namespace
