#include <brimsel/multivariate/hard_reweight.hpp>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/multivariate/linalg.hpp>

namespace {

using brimsel::multivariate::correction::hard_reweight;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;

Matrix column(std::initializer_list<double> values) {
    Matrix x(static_cast<Eigen::Index>(values.size()), 1);
    Eigen::Index i = 0;
    for (const double v : values) x(i++, 0) = v;
    return x;
}

const Vector kOrigin = Vector::Zero(1);
const Matrix kUnit = Matrix::Identity(1, 1);

TEST(HardReweightTest, KeepingEveryRowGivesTheClassicalEstimateAndFactorOne) {
    const Matrix x{{1.0, 2.0}, {2.0, 1.0}, {3.0, 5.0}, {0.0, 0.5}};
    const auto classical = brimsel::multivariate::linalg::mean_covariance(x);
    const auto r = hard_reweight(x, classical.mean, classical.covariance * 4.0, 0.975, false);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->has_value());
    EXPECT_SAME_ELEMENTS(classical.mean, (*r)->location);
    EXPECT_SAME_ELEMENTS(classical.covariance.reshaped(), (*r)->scatter.reshaped());
    EXPECT_SAME_ELEMENTS(Vector::Ones(4), (*r)->weights);
}

// With the median rescaling at quantile 0.5 the cut-off is the median squared
// distance itself, exactly when that median is a power of two.
TEST(HardReweightTest, ASquaredDistanceEqualToTheCutoffIsKept) {
    const double above = std::nextafter(2.0, 3.0);
    const Matrix x = column({0.0, 1.0, 2.0, -2.0, above, 3.0, 2.0});
    const auto r = hard_reweight(x, kOrigin, kUnit, 0.5, true);
    ASSERT_TRUE(r.ok() && r->has_value());
    EXPECT_SAME_ELEMENTS((Vector{{1.0, 1.0, 1.0, 1.0, 0.0, 0.0, 1.0}}), (*r)->weights);
    EXPECT_SAME(0.0, (*r)->weights(4));  // +0.0, not −0.0
    EXPECT_SAME(0.6, (*r)->location(0));
}

TEST(HardReweightTest, NeedsPPlusOneKeptRows) {
    // χ²_1(0.975) ≈ 5.02: two rows within it give a record, one row none.
    const auto two = hard_reweight(column({0.0, 1.0, 10.0, 20.0, 30.0}), kOrigin, kUnit, 0.975, false);
    ASSERT_TRUE(two.ok() && two->has_value());
    EXPECT_SAME(0.5, (*two)->location(0));
    EXPECT_EQ((*two)->distances.size(), 5);
    const auto one = hard_reweight(column({0.0, 10.0, 20.0, 30.0, 40.0}), kOrigin, kUnit, 0.975, false);
    ASSERT_TRUE(one.ok());
    EXPECT_FALSE(one->has_value());
    // p = 2: three rows in general position, then only two.
    const Matrix three{{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {50.0, 50.0}, {-60.0, 9.0}};
    const auto kept3 = hard_reweight(three, Vector::Zero(2), Matrix::Identity(2, 2), 0.975, false);
    EXPECT_TRUE(kept3.ok() && kept3->has_value());
    Matrix two_rows = three;
    two_rows(2, 1) = 40.0;
    const auto kept2 = hard_reweight(two_rows, Vector::Zero(2), Matrix::Identity(2, 2), 0.975, false);
    EXPECT_TRUE(kept2.ok() && !kept2->has_value());
}

// A NaN distance is never kept, but its square takes part in the median at
// its totalOrder place: after every number with the sign bit clear, before
// every number with it set.
TEST(HardReweightTest, NaNDistancesTakePartInTheMedian) {
    const double positive_nan = std::numeric_limits<double>::quiet_NaN();
    const double negative_nan = -positive_nan;
    ASSERT_TRUE(std::signbit(negative_nan));
    const auto last = hard_reweight(column({0.5, 1.0, 2.0, 3.0, positive_nan}), kOrigin, kUnit, 0.5, true);
    ASSERT_TRUE(last.ok() && last->has_value());
    EXPECT_SAME_ELEMENTS((Vector{{1.0, 1.0, 1.0, 0.0, 0.0}}), (*last)->weights);
    const auto first = hard_reweight(column({0.5, 1.0, 2.0, 3.0, negative_nan}), kOrigin, kUnit, 0.5, true);
    ASSERT_TRUE(first.ok() && first->has_value());
    EXPECT_SAME_ELEMENTS((Vector{{1.0, 1.0, 0.0, 0.0, 0.0}}), (*first)->weights);
}

TEST(HardReweightTest, EvenCountMedianAndAZeroCutoff) {
    // Squares 1, 4, 16, 64: median (4 + 16)/2 = 10 keeps 1 and 4 only.
    const auto even = hard_reweight(column({1.0, -2.0, 4.0, 8.0}), kOrigin, kUnit, 0.5, true);
    ASSERT_TRUE(even.ok() && even->has_value());
    EXPECT_SAME_ELEMENTS((Vector{{1.0, 1.0, 0.0, 0.0}}), (*even)->weights);
    // More than half at the location: the cut-off is 0 and the kept rows
    // coincide, so the new scatter fails the Cholesky test.
    const auto zero = hard_reweight(column({0.0, 0.0, 0.0, 1.0, 2.0}), kOrigin, kUnit, 0.9, true);
    EXPECT_EQ(zero.error(), RobustError::singular());
}

TEST(HardReweightTest, SingularScattersFailTheWholeCall) {
    const Matrix x{{0.0, 0.0}, {1.0, 1.0}, {2.0, 2.0}, {3.0, 30.0}, {40.0, 0.0}};
    Matrix raw = Matrix::Identity(2, 2);
    raw(1, 1) = -1.0;
    EXPECT_EQ(hard_reweight(x, Vector::Zero(2), raw, 0.975, false).error(), RobustError::singular());
    // The kept rows 0, 1 and 2 lie on a line.
    const auto collinear = hard_reweight(x, Vector::Zero(2), Matrix::Identity(2, 2) * 4.0, 0.975, false);
    EXPECT_EQ(collinear.error(), RobustError::singular());
}

}  // namespace
