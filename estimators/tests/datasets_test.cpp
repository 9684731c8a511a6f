/*
 * Checks the bundled stackloss and stars_cyg tables: their raw CSV text, the parsed records,
 * value-by-value agreement with the regression tests' reference copies, and that each call builds
 * fresh arrays.
 */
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

// Checked at compile time so that the raw data() index in the Stackloss test reads along the first
// row, not down the first column.
static_assert(decltype(ds::Dataset::x)::IsRowMajor, "X is handed out in row-major layout");

TEST(Datasets, TextSizes) {
    // Exact byte counts of the embedded text, so any edit to a table, even a dropped trailing
    // newline, fails here.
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
    // The stars values are decimal fractions whose sums carry rounding error, so they get a
    // tolerance; the stackloss integers sum exactly.
    EXPECT_NEAR(d.x.sum(), 202.57, 1e-11);
    EXPECT_NEAR(d.y.sum(), 235.57, 1e-11);
}

// Every value, against the copies the regression tests were written from
// (which carry an intercept column first).
TEST(Datasets, TablesMatchTheReferenceCopies) {
    const auto stack = ds::stackloss();
    const auto stack_ref = reference_data::stackloss();
    // rightCols drops the reference's leading column, and EXPECT_EQ on Eigen objects compares
    // every element.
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
    // Distinct data pointers show the two records share no storage.
    EXPECT_NE(a.x.data(), b.x.data());
    EXPECT_NE(a.y.data(), b.y.data());
}

}  // namespace
