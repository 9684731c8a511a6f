/*
 * Tests Tyler's shape estimator. fit uses the fixed centre from the Tyler settings or else the
 * coordinatewise median, and skips rows at the centre. It iterates the shape to unit determinant
 * within tol and max_iter, then returns location, shape and per-row distances. location(settings,
 * centre) gives a copy with the centre replaced, and outliers_assuming_chi2_radial flags distances
 * beyond a chi-square cutoff.
 */
#include <brimsel/multivariate/tyler.hpp>

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/multivariate/coordinatewise_median.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/mahalanobis.hpp>

namespace {

using brimsel::multivariate::tyler::coordinatewise_median;
using brimsel::multivariate::tyler::outliers_assuming_chi2_radial;
using brimsel::multivariate::tyler::Tyler;
using brimsel::multivariate::tyler::TylerFit;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Correlated normal rows: column j is scaled by j + 1, gets 0.7 times column 0 for j > 0, and is
// shifted by 3.
Matrix sample(Eigen::Index n, Eigen::Index p, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j) x(i, j) = normal(rng) * (j + 1) + (j ? 0.7 * x(i, 0) : 0.0) + 3.0;
    return x;
}

// No fixed centre, tolerance 1e-8, at most 100 rounds.
const Tyler kDefault{std::nullopt, 1e-8, 100};

TEST(TylerTest, ErrorsInOrder) {
    // Error order: zero columns, then fewer than p + 1 rows, then a centre of the wrong length,
    // found even when no round may run.
    EXPECT_EQ(kDefault.fit(Matrix(3, 0)).error(), RobustError::singular());
    EXPECT_EQ(kDefault.fit(sample(3, 3, 1)).error(), RobustError::insufficient_data(4, 3));
    const Tyler short_centre = location(kDefault, Vector::Zero(2));
    EXPECT_EQ(short_centre.fit(sample(4, 3, 1)).error(), RobustError::dimension_mismatch(3, 2));
    Tyler no_rounds = short_centre;
    no_rounds.max_iter = 0;
    EXPECT_EQ(no_rounds.fit(sample(10, 3, 1)).error(), RobustError::dimension_mismatch(3, 2));
    // A matching centre with no rounds reports 0 rounds; a negative tolerance can never be met and
    // uses all 5.
    EXPECT_EQ(location(no_rounds, Vector::Zero(3)).fit(sample(10, 3, 1)).error(), RobustError::no_convergence(0));
    Tyler negative_tol = kDefault;
    negative_tol.tol = -1.0;
    negative_tol.max_iter = 5;
    EXPECT_EQ(negative_tol.fit(sample(10, 2, 1)).error(), RobustError::no_convergence(5));
}

TEST(TylerTest, RowsAtTheCentreAreSkippedAndGetDistanceZero) {
    Matrix x = sample(30, 2, 2);
    const Vector centre{{3.0, 3.0}};
    x.row(4) = centre.transpose();
    const auto fit = location(kDefault, centre).fit(x);
    ASSERT_TRUE(fit.ok());
    EXPECT_SAME_ELEMENTS(centre, fit->location);
    // The row equal to the centre is left out and its distance is exactly zero.
    EXPECT_SAME(0.0, fit->distances(4));
    // Rows all within 1e-6 of the centre have squared lengths below 1e-12.
    Matrix tiny = Matrix::Constant(10, 2, 5.0);
    // Offsets are -1e-7, 0 or 1e-7 on one coordinate, so every row is excluded, leaving 0 of the 3
    // rows needed.
    for (Eigen::Index i = 0; i < 10; ++i) tiny(i, i % 2) += (i % 3 - 1) * 1e-7;
    EXPECT_EQ(location(kDefault, Vector::Constant(2, 5.0)).fit(tiny).error(), RobustError::insufficient_data(3, 0));
}

TEST(TylerTest, ANaNRowSpoilsTheSum) {
    Matrix x = sample(20, 2, 3);
    x(7, 1) = kNaN;
    // One NaN coordinate makes the sum NaN, reported as singular.
    EXPECT_EQ(kDefault.fit(x).error(), RobustError::singular());
}

TEST(TylerTest, UnitDeterminantAndExactScaling) {
    const Matrix x = sample(50, 3, 4);
    const auto fit = kDefault.fit(x);
    ASSERT_TRUE(fit.ok());
    // Without a fixed centre the location is the coordinatewise median, bit for bit.
    EXPECT_SAME_ELEMENTS(coordinatewise_median(x), fit->location);
    // Log-determinant near 0 means the shape is scaled to determinant 1.
    EXPECT_NEAR(*brimsel::multivariate::linalg::spd_logdet(fit->shape), 0.0, 1e-12);
    // Doubling data and centre doubles every distance and keeps the shape.
    const auto doubled = location(kDefault, Vector(2.0 * fit->location)).fit(Matrix(2.0 * x));
    ASSERT_TRUE(doubled.ok());
    EXPECT_SAME_ELEMENTS(fit->shape.reshaped(), doubled->shape.reshaped());
    EXPECT_SAME_ELEMENTS(Vector(2.0 * fit->distances), doubled->distances);
}

TEST(TylerTest, LocationReplacesAPreviousCentre) {
    const Tyler first = location(kDefault, Vector::Zero(3));
    const Tyler second = location(first, Vector::Ones(2));
    // The original settings keep their own 3-element centre.
    EXPECT_EQ(second.location->size(), 2);
    EXPECT_EQ(first.location->size(), 3);
}

TEST(TylerTest, RadialFlagsAreStrictAndSkipNaN) {
    const double c = brimsel::multivariate::mahalanobis::distance_cutoff(2, 0.975);
    const TylerFit fit{Vector::Zero(2), Matrix::Identity(2, 2), Vector{{c, kNaN, c * 1.0001, kInf, 0.0}}};
    // Flags are strict: a distance equal to the cutoff is not flagged, just above is, NaN is not
    // and infinity is.
    EXPECT_EQ(outliers_assuming_chi2_radial(fit, 0.975), (std::vector<bool>{false, false, true, true, false}));
}

TEST(CoordinatewiseMedianTest, TheSharedMedianRulePerColumn) {
    const Matrix x{{1.0, kNaN}, {4.0, 2.0}, {2.0, 1.0}, {3.0, 0.0}};
    const Vector m = coordinatewise_median(x);
    // Column 0 sorts to 1 2 3 4, an even count, so the median averages 2 and 3.
    EXPECT_SAME(2.5, m(0));
    EXPECT_SAME(1.5, m(1));  // the positive NaN sorts last
}

}  // namespace
