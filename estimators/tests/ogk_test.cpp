/*
 * Tests the Ogk estimator with a Qn scale on correlated Gaussian data contaminated every eighth
 * row. It covers the order in which errors are reported, the one-column case, how passes are
 * counted, what reweighting changes, exact scaling by a power of two, and flagging of a shifted
 * cluster. Fits are compared bit for bit over location, scatter, distances and weights.
 */
#include <brimsel/multivariate/ogk.hpp>

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/util/median.hpp>

namespace {

using brimsel::multivariate::ScatterFit;
using brimsel::multivariate::ogk::Ogk;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;
using brimsel_core::scale::Mad;
using brimsel_core::scale::Qn;

// The test default is two passes with reweighting; the Qn arguments and 0.9 are passed through
// unchanged.
Ogk<Qn> ogk(std::uint64_t n_iter = 2, bool reweight = true) { return {Qn(2.2219, true), n_iter, 0.9, reweight}; }

// Column 0 is standard normal, and each later column adds 0.6 times column 0. Every row with i % 8
// == 0 gets 7 added to each column, so in row 0 column 1 is z₁ + 0.6·(z₀ + 7) + 7.
Matrix contaminated(Eigen::Index n, Eigen::Index p, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j)
            x(i, j) = normal(rng) + (j ? 0.6 * x(i, 0) : 0.0) + (i % 8 == 0 ? 7.0 : 0.0);
    return x;
}

void expect_same_fit(const ScatterFit& a, const ScatterFit& b) {
    EXPECT_SAME_ELEMENTS(a.location, b.location);
    EXPECT_SAME_ELEMENTS(a.scatter.reshaped(), b.scatter.reshaped());
    EXPECT_SAME_ELEMENTS(a.distances, b.distances);
    EXPECT_SAME_ELEMENTS(a.weights, b.weights);
}

TEST(OgkTest, ErrorsInOrder) {
    // No columns fails first, as singular. Three rows in three columns fail as insufficient data
    // needing 4, and four rows suffice.
    EXPECT_EQ(ogk().fit(Matrix(2, 0)).error(), RobustError::singular());
    EXPECT_EQ(ogk().fit(contaminated(3, 3, 1)).error(), RobustError::insufficient_data(4, 3));
    EXPECT_TRUE(ogk().fit(contaminated(4, 3, 1)).ok());
    // Two identical columns: every difference is 0.
    Matrix twins = contaminated(30, 3, 2);
    twins.col(2) = twins.col(0);
    EXPECT_EQ(ogk().fit(twins).error(), RobustError::degenerate_scale());
    // A column with more than half of its values equal, under the MAD.
    Matrix flat = contaminated(30, 2, 3);
    // With 16 of 30 values equal, the median absolute deviation is zero.
    flat.col(1).head(16).setConstant(1.0);
    const Ogk<Mad> mad{Mad(1.482602218505602), 2, 0.9, true};
    EXPECT_EQ(mad.fit(flat).error(), RobustError::degenerate_scale());
}

// One column has no pairs: the raw estimate is the median and the squared
// scale, up to the rounding of standardising and rotating back.
TEST(OgkTest, OneColumnGivesTheMedianAndTheSquaredScale) {
    const Matrix x = contaminated(41, 1, 4);
    const auto fit = ogk(2, false).fit(x);
    ASSERT_TRUE(fit.ok());
    std::vector<double> column(x.data(), x.data() + x.rows());
    const double scale = *Qn(2.2219, true).scale(column);
    const double median = brimsel::util::median(column);
    EXPECT_NEAR(fit->location(0), median, 1e-14 * std::abs(median) + 1e-15);
    EXPECT_NEAR(fit->scatter(0, 0), scale * scale, 1e-13 * scale * scale);
}

TEST(OgkTest, PassesCountFromOneAndRepeatedFitsAgree) {
    const Matrix x = contaminated(60, 3, 5);
    // Passes count from one: asking for 0 gives the same fit as 1, while a second pass must change
    // the scatter.
    expect_same_fit(*ogk(0).fit(x), *ogk(1).fit(x));
    expect_same_fit(*ogk(2).fit(x), *ogk(2).fit(x));
    const auto two = ogk(2).fit(x);
    const auto one = ogk(1).fit(x);
    EXPECT_NE(two->scatter, one->scatter);
}

TEST(OgkTest, WithoutReweightingTheWeightsAreOneAndTheDistancesRaw) {
    const Matrix x = contaminated(50, 3, 6);
    // Without reweighting, the fit keeps the raw location and scatter, and its distances are
    // recomputed from them.
    const auto raw = ogk(2, false).raw(x);
    const auto fit = ogk(2, false).fit(x);
    ASSERT_TRUE(raw.ok() && fit.ok());
    EXPECT_SAME_ELEMENTS(raw->location, fit->location);
    EXPECT_SAME_ELEMENTS(raw->scatter.reshaped(), fit->scatter.reshaped());
    EXPECT_SAME_ELEMENTS(*brimsel::multivariate::distances_from(x, raw->location, raw->scatter), fit->distances);
    EXPECT_SAME_ELEMENTS(Vector::Ones(50), fit->weights);
    const auto reweighted = ogk(2, true).fit(x);
    // Reweighting must give at least one row of this contaminated data a weight of 0.
    EXPECT_GT((reweighted->weights.array() == 0.0).count(), 0);
}

// Scaling the data by a power of two scales every scale estimate exactly,
// leaves the standardised data and the rotation unchanged, and so scales the
// location by 2 and the scatter by 4 to the bit.
TEST(OgkTest, ScalingByTwoScalesTheEstimateExactly) {
    const Matrix x = contaminated(70, 4, 7);
    const auto fit = ogk().fit(x);
    const auto doubled = ogk().fit(Matrix(2.0 * x));
    ASSERT_TRUE(fit.ok() && doubled.ok());
    EXPECT_SAME_ELEMENTS(Vector(2.0 * fit->location), doubled->location);
    EXPECT_SAME_ELEMENTS(Matrix(4.0 * fit->scatter).reshaped(), doubled->scatter.reshaped());
    // Distances and weights do not depend on scale, so they must match unchanged.
    EXPECT_SAME_ELEMENTS(fit->distances, doubled->distances);
    EXPECT_SAME_ELEMENTS(fit->weights, doubled->weights);
}

TEST(OgkTest, FlagsAShiftedCluster) {
    Matrix x = contaminated(200, 3, 8);
    // Rows 0, 8, 16, … (25 of 200) are shifted by a further 10. All of them must be flagged at
    // 0.975, and at most 10 of the other 175 may be.
    for (Eigen::Index i = 0; i < x.rows(); i += 8) x.row(i).array() += 10.0;
    const auto fit = ogk().fit(x);
    ASSERT_TRUE(fit.ok());
    const auto flags = fit->outliers(0.975);
    int false_alarms = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (i % 8 == 0) EXPECT_TRUE(flags[i]) << i;
        else false_alarms += flags[i] ? 1 : 0;
    }
    EXPECT_LE(false_alarms, 10);
}

}  // namespace
