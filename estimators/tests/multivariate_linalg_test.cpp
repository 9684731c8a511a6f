/*
 * Tests the dense helpers the multivariate estimators rest on: sample mean and covariance,
 * centring, squared Mahalanobis distances, the symmetric positive-definite log-determinant and
 * inverse, the symmetric eigen-decomposition and index-ordered products. The factorising routines
 * read only the lower triangle and return RobustError::singular when a pivot is not positive and
 * finite, while bad shapes throw InternalFault. Most checks use EXPECT_SAME, pinning results to
 * the bit.
 */
#include <brimsel/multivariate/linalg.hpp>

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/fault.hpp>
#include <brimsel/multivariate/product.hpp>

namespace {

using brimsel::multivariate::linalg::center;
using brimsel::multivariate::linalg::mahalanobis_sq;
using brimsel::multivariate::linalg::mean_covariance;
using brimsel::multivariate::linalg::spd_inverse_logdet;
using brimsel::multivariate::linalg::spd_logdet;
using brimsel::multivariate::linalg::symmetric_eigen;
using brimsel_core::InternalFault;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

Matrix random_matrix(Eigen::Index rows, Eigen::Index cols, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix m(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) m(i, j) = normal(rng);
    return m;
}

TEST(MeanCovarianceTest, MatchesTheTextbookFormulaWithDivisorNMinusOne) {
    // The means are (1+3+5)/3 = 3 and (2+6+7)/3 = 5; deviations −2, 0, 2 and −3, 1, 2 give
    // variances 8/2 = 4 and 14/2 = 7 and covariance 10/2 = 5.
    const Matrix x{{1.0, 2.0}, {3.0, 6.0}, {5.0, 7.0}};
    const auto mc = mean_covariance(x);
    EXPECT_DOUBLE_EQ(mc.mean(0), 3.0);
    EXPECT_DOUBLE_EQ(mc.mean(1), 5.0);
    EXPECT_DOUBLE_EQ(mc.covariance(0, 0), 4.0);
    EXPECT_DOUBLE_EQ(mc.covariance(1, 1), 7.0);
    EXPECT_DOUBLE_EQ(mc.covariance(0, 1), 5.0);
    EXPECT_SAME(mc.covariance(0, 1), mc.covariance(1, 0));
}

TEST(MeanCovarianceTest, OneRowGivesTheRowAndAZeroMatrixThatIsSingular) {
    // With one row the covariance must come out as exact zeros rather than NaN from the divisor n
    // − 1 = 0, and that zero matrix fails the log-determinant as singular.
    const Matrix x{{1.5, -2.0, 7.0}};
    const auto mc = mean_covariance(x);
    EXPECT_SAME_ELEMENTS(Vector(x.row(0).transpose()), mc.mean);
    EXPECT_TRUE((mc.covariance.array() == 0.0).all());
    EXPECT_EQ(spd_logdet(mc.covariance).error(), RobustError::singular());
    // Two identical rows too.
    const Matrix twice{{1.0, 2.0}, {1.0, 2.0}};
    EXPECT_EQ(spd_logdet(mean_covariance(twice).covariance).error(), RobustError::singular());
}

TEST(MeanCovarianceTest, EdgeShapes) {
    // Zero rows is a caller error and throws; zero columns is allowed and yields empty results.
    EXPECT_THROW(mean_covariance(Matrix(0, 3)), InternalFault);
    const auto none = mean_covariance(Matrix(4, 0));
    EXPECT_EQ(none.mean.size(), 0);
    EXPECT_EQ(none.covariance.size(), 0);
}

TEST(CenterTest, SubtractsTheLocationAndIgnoresExtraEntries) {
    const Matrix x{{1.0, 2.0}, {3.0, 4.0}};
    // Only the first x.cols() entries of the location are used; a shorter location throws.
    const Matrix c = center(x, Vector{{1.0, 1.0, 99.0}});
    EXPECT_EQ(c, (Matrix{{0.0, 1.0}, {2.0, 3.0}}));
    EXPECT_THROW(center(x, Vector{{1.0}}), InternalFault);
}

TEST(MahalanobisSqTest, IdentityGivesSquaredEuclideanAndNaNStaysInItsRow) {
    const Matrix x{{3.0, 4.0}, {1.0, 1.0}, {kNaN, 0.0}};
    // With the identity, row (3, 4) gives 9 + 16 = 25 and row (1, 1) gives 2; the NaN row yields
    // NaN without affecting the other rows.
    const Vector q = mahalanobis_sq(x, Vector{{0.0, 0.0}}, Matrix::Identity(2, 2));
    EXPECT_SAME(25.0, q(0));
    EXPECT_SAME(2.0, q(1));
    EXPECT_TRUE(std::isnan(q(2)));
}

TEST(SpdLogdetTest, ClosedForms) {
    EXPECT_SAME(0.0, *spd_logdet(Matrix::Identity(4, 4)));
    EXPECT_SAME(0.0, *spd_logdet(Matrix(0, 0)));
    const Matrix d{{4.0, 0.0}, {0.0, 9.0}};
    EXPECT_NEAR(*spd_logdet(d), std::log(36.0), 1e-15);
    // The result must be bitwise equal to 2·(log 2 + log 3), built from the square roots 2 and 3
    // of the pivots, and not merely close to log 36.
    EXPECT_SAME(2.0 * (std::log(2.0) + std::log(3.0)), *spd_logdet(d));
}

// A pivot that is zero, negative, NaN or +inf, at the first or a later step,
// fails every routine that factorises.
TEST(SpdLogdetTest, FailsExactlyWhenAPivotIsNotPositiveAndFinite) {
    // Each case must fail both routines in the same way, including −0.0 as the first pivot.
    const Matrix failing[] = {
        Matrix{{0.0, 0.0}, {0.0, 1.0}},  Matrix{{1.0, 0.0}, {0.0, -1.0}}, Matrix{{kNaN, 0.0}, {0.0, 1.0}},
        Matrix{{1.0, 0.0}, {0.0, kInf}}, Matrix{{1.0, 1.0}, {1.0, 1.0}},  // second pivot 1 − 1 = 0
        Matrix{{1.0, 2.0}, {2.0, 1.0}},                                   // second pivot −3
        Matrix{{1.0, 0.0}, {kNaN, 1.0}},                                  // NaN reaches the second pivot
        Matrix{{-0.0, 0.0}, {0.0, 1.0}},
    };
    for (const Matrix& s : failing) {
        EXPECT_EQ(spd_logdet(s).error(), RobustError::singular()) << s;
        EXPECT_EQ(spd_inverse_logdet(s).error(), RobustError::singular()) << s;
    }
    // A positive subnormal pivot passes the test; its log-determinant is finite.
    const double tiny = std::numeric_limits<double>::denorm_min();
    EXPECT_TRUE(spd_logdet(Matrix{{tiny}}).ok());
}

TEST(SpdLogdetTest, ReadsOnlyTheLowerTriangle) {
    const Matrix a = random_matrix(6, 4, 7);
    const Matrix s = a.transpose() * a + Matrix::Identity(4, 4);
    Matrix lower_only = s;
    for (Eigen::Index i = 0; i < 4; ++i)
        for (Eigen::Index j = i + 1; j < 4; ++j) lower_only(i, j) = (i + j) % 2 ? kNaN : -1e300;
    EXPECT_SAME(*spd_logdet(s), *spd_logdet(lower_only));
    EXPECT_SAME_ELEMENTS(spd_inverse_logdet(s)->inverse.reshaped(), spd_inverse_logdet(lower_only)->inverse.reshaped());
    // The same entries fail below the diagonal and pass above it.
    const Matrix bad{{1.0, 0.0}, {1.0, 1.0}};
    // Read from its lower triangle, bad is [[1, 1], [1, 1]], whose second pivot is 1 − 1·1 = 0.
    // Its transpose reads as the identity, with log-determinant 0.
    EXPECT_EQ(spd_logdet(bad).error(), RobustError::singular());
    EXPECT_SAME(0.0, *spd_logdet(Matrix(bad.transpose())));
}

TEST(SpdInverseLogdetTest, InverseIsExactlySymmetricAndInverts) {
    const Matrix a = random_matrix(10, 5, 3);
    // Ten rows of five columns give a 5 × 5 Gram matrix; the ASSERT relies on it being positive
    // definite.
    const Matrix s = a.transpose() * a;
    const auto result = spd_inverse_logdet(s);
    ASSERT_TRUE(result.ok());
    EXPECT_SAME(*spd_logdet(s), result->log_det);
    for (Eigen::Index i = 0; i < 5; ++i)
        for (Eigen::Index j = 0; j < 5; ++j) EXPECT_SAME(result->inverse(i, j), result->inverse(j, i));
    EXPECT_LT((result->inverse * s - Matrix::Identity(5, 5)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_NEAR(result->log_det, std::log(s.determinant()), 1e-12);
}

TEST(SymmetricEigenTest, OrthonormalEigenvectorsFromTheLowerTriangle) {
    Matrix s{{2.0, 1.0, 0.0}, {1.0, 3.0, 0.5}, {0.0, 0.5, 1.0}};
    Matrix lower_only = s;
    // The upper triangle is NaN, so a finite decomposition shows only the lower one was read;
    // residuals are checked against the full s.
    lower_only(0, 1) = lower_only(0, 2) = lower_only(1, 2) = kNaN;
    const auto e = symmetric_eigen(lower_only);
    ASSERT_TRUE(e.ok());
    EXPECT_LT((e->vectors.transpose() * e->vectors - Matrix::Identity(3, 3)).cwiseAbs().maxCoeff(), 1e-14);
    EXPECT_LT((s * e->vectors - e->vectors * e->values.asDiagonal()).cwiseAbs().maxCoeff(), 1e-14);
}

TEST(ProductTest, SumsInIndexOrder) {
    // 1e16 + 1 − 1e16 is 0 in index order, 1 in any order that adds 1 last.
    const Matrix a{{1e16, 1.0, -1e16}};
    const Matrix b = Matrix::Ones(3, 1);
    // Every product form (matrix by matrix, by a transposed matrix, and by a vector) must sum in
    // index order.
    EXPECT_SAME(0.0, brimsel::multivariate::linalg::product(a, b)(0, 0));
    EXPECT_SAME(0.0, brimsel::multivariate::linalg::product_transposed(a, b.transpose())(0, 0));
    EXPECT_SAME(0.0, brimsel::multivariate::linalg::product(a, Vector(Vector::Ones(3)))(0));
}

}  // namespace
