/*
 * Tests the Mahalanobis helpers. distance_cutoff is the square root of a chi-square quantile.
 * outlier_flags marks a distance only when it is strictly above that cutoff, and never when it is
 * NaN. classical_covariance gives the mean and the covariance with divisor n − 1, or zero for one
 * row. mahalanobis_distances checks its shapes in a fixed order, rejects a singular scatter, and
 * reads only the lower triangle of the scatter.
 */
#include <brimsel/multivariate/mahalanobis.hpp>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/multivariate/distances.hpp>

namespace {

using namespace brimsel::multivariate::mahalanobis;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

TEST(DistanceCutoffTest, IsTheRootOfTheChiSquareQuantile) {
    // With 2 degrees of freedom the chi-square quantile at q is -2 ln(1 − q), so the cutoff at
    // 0.975 is sqrt(-2 ln 0.025), about 2.716.
    const double exact = std::sqrt(-2.0 * std::log(0.025));
    EXPECT_NEAR(distance_cutoff(2, 0.975), exact, 1e-12 * exact);
    const double below_one = distance_cutoff(0, 0.5);
    EXPECT_LT(below_one, 1.0);
    EXPECT_GT(below_one, 1.0 - 1e-12);
}

TEST(OutlierFlagsTest, StrictlyAboveTheCutoffAndNeverNaN) {
    const double c = distance_cutoff(2, 0.975);
    // In order: NaN is not flagged, 3.0 exceeds c, c itself is not flagged, the next double above
    // c is, infinity is, -NaN is not, and 0 is not.
    const Vector d{{kNaN, 3.0, c, std::nextafter(c, kInf), kInf, -kNaN, 0.0}};
    EXPECT_EQ(outlier_flags(d, 2, 0.975), (std::vector<bool>{false, true, false, true, true, false, false}));
    EXPECT_TRUE(outlier_flags(Vector(0), 2, 0.975).empty());
}

TEST(ClassicalCovarianceTest, NoRowsIsInsufficientDataNotAFault) {
    EXPECT_EQ(classical_covariance(Matrix(0, 3)).error(), RobustError::insufficient_data(1, 0));
    EXPECT_EQ(classical_covariance(Matrix(0, 0)).error(), RobustError::insufficient_data(1, 0));
    // A single row gives its own values as the mean and an all-zero covariance.
    const auto one = classical_covariance(Matrix{{2.0, -1.0}});
    ASSERT_TRUE(one.ok());
    EXPECT_SAME_ELEMENTS((Vector{{2.0, -1.0}}), one->mean);
    EXPECT_TRUE((one->covariance.array() == 0.0).all());
    // The mean is (1, 2) and the deviations are ±(1, 2), so the summed outer products
    // [[2,4],[4,8]] divided by n − 1 = 1 give exactly this matrix.
    const auto two = classical_covariance(Matrix{{0.0, 0.0}, {2.0, 4.0}});
    EXPECT_EQ(two->covariance, (Matrix{{2.0, 4.0}, {4.0, 8.0}}));
}

TEST(MahalanobisDistancesTest, ChecksShapesInOrder) {
    const Matrix x = Matrix::Ones(5, 3);
    struct Case {
        Eigen::Index location, rows, cols;
        RobustError error;
    };
    // The checks run in the order location length, scatter rows, scatter columns, and the first
    // mismatch is reported against x's 3 columns. For example, {3, 4, 2} reports the 4 rows, not
    // the 2 columns.
    const Case cases[] = {
        {2, 3, 3, RobustError::dimension_mismatch(3, 2)}, {3, 2, 3, RobustError::dimension_mismatch(3, 2)},
        {3, 3, 2, RobustError::dimension_mismatch(3, 2)}, {3, 2, 2, RobustError::dimension_mismatch(3, 2)},
        {2, 2, 3, RobustError::dimension_mismatch(3, 2)}, {4, 4, 4, RobustError::dimension_mismatch(3, 4)},
        {3, 4, 2, RobustError::dimension_mismatch(3, 4)}, {3, 3, 4, RobustError::dimension_mismatch(3, 4)},
    };
    for (const Case& c : cases) {
        const auto result = mahalanobis_distances(x, Vector::Zero(c.location), Matrix::Identity(c.rows, c.cols));
        EXPECT_EQ(result.error(), c.error) << c.location << " " << c.rows << "x" << c.cols;
    }
    Matrix zero_row = Matrix::Identity(3, 3);
    zero_row.row(1).setZero();
    // A zero row makes the scatter singular even though its shape is valid.
    EXPECT_EQ(mahalanobis_distances(x, Vector::Zero(3), zero_row).error(), RobustError::singular());
}

TEST(MahalanobisDistancesTest, ReadsTheLowerTriangleAndAllowsNoRows) {
    const Matrix x{{1.0, 2.0}, {-3.0, 0.5}};
    const Matrix s{{2.0, 0.5}, {0.5, 1.0}};
    Matrix lower_only = s;
    lower_only(0, 1) = kNaN;
    // The NaN in the upper triangle is never read, so the result matches the full symmetric matrix
    // bit for bit.
    const auto d = mahalanobis_distances(x, Vector{{0.1, 0.2}}, lower_only);
    EXPECT_SAME_ELEMENTS(*brimsel::multivariate::distances_from(x, Vector{{0.1, 0.2}}, s), *d);
    EXPECT_EQ(mahalanobis_distances(Matrix(0, 2), Vector::Zero(2), s)->size(), 0);
}

}  // namespace
