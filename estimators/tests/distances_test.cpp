/*
 * Tests distances_from, which returns each row's distance from a location under a scatter or an
 * error: the Euclidean case, scatter scaling, NaN rows and the singularity check.
 */
#include <brimsel/multivariate/distances.hpp>

#include <cmath>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::multivariate::distances_from;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using tolvane_testing::kNaN;

TEST(DistancesFromTest, EuclideanUnderTheIdentityAndZeroAtTheLocation) {
    const Matrix x{{1.0, 2.0}, {4.0, 6.0}, {kNaN, 2.0}, {1.0, 2.0}};
    const auto d = distances_from(x, Vector{{1.0, 2.0}}, Matrix::Identity(2, 2));
    ASSERT_TRUE(d.ok());
    EXPECT_SAME(0.0, (*d)(0));
    // (4,6) minus (1,2) is (3,4), of length 5 under the identity, so the distance itself is
    // returned, not its square.
    EXPECT_SAME(5.0, (*d)(1));
    EXPECT_TRUE(std::isnan((*d)(2)));
    EXPECT_SAME(0.0, (*d)(3));
}

TEST(DistancesFromTest, ScalesWithTheScatter) {
    const Matrix x{{2.0, 0.0}, {0.0, 3.0}};
    const auto d = distances_from(x, Vector::Zero(2), Matrix{{4.0, 0.0}, {0.0, 9.0}});
    // (2,0) under diag(4,9) gives 2²/4 = 1 and (0,3) gives 3²/9 = 1.
    EXPECT_SAME(1.0, (*d)(0));
    EXPECT_SAME(1.0, (*d)(1));
}

TEST(DistancesFromTest, ZeroRowsStillFactoriseTheScatter) {
    EXPECT_EQ(distances_from(Matrix(0, 2), Vector::Zero(2), Matrix::Identity(2, 2))->size(), 0);
    for (const Matrix& bad :
         {Matrix{{1.0, 0.0}, {0.0, -1.0}}, Matrix{{kNaN, 0.0}, {0.0, 1.0}}, Matrix{{0.0, 0.0}, {0.0, 1.0}}}) {
        // Indefinite, NaN and rank-deficient scatters are each rejected, with or without rows.
        EXPECT_EQ(distances_from(Matrix(0, 2), Vector::Zero(2), bad).error(), RobustError::singular());
        EXPECT_EQ(distances_from(Matrix::Ones(3, 2), Vector::Zero(2), bad).error(), RobustError::singular());
    }
}

}  // namespace
