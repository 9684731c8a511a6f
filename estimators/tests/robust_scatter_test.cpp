/*
 * Checks that outlier flags on a ScatterFit and on an McdFit compare each stored distance with
 * distance_cutoff at the scatter's dimension, so a location of another length has no effect.
 */
#include <brimsel/multivariate/robust_scatter.hpp>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/multivariate/mahalanobis.hpp>
#include <brimsel/multivariate/mcd_fit.hpp>
#include <brimsel/multivariate/scatter_fit.hpp>

namespace {

using brimsel::multivariate::ScatterFit;
using brimsel::multivariate::mahalanobis::distance_cutoff;
using brimsel::multivariate::mcd::McdFit;
using brimsel_core::Matrix;
using brimsel_core::Vector;
using tolvane_testing::kNaN;

// The order p is the scatter's row count, whatever the location's length.
TEST(RobustScatterTest, FlagsAgainstTheCutoffOfTheScatterOrder) {
    const double c2 = distance_cutoff(2, 0.975);
    const double c3 = distance_cutoff(3, 0.975);
    // The four distances are NaN, exactly c2, midway between c2 and c3, and c3 + 0.5; the expected
    // flags rely on c2 lying below c3.
    const Vector d{{kNaN, c2, (c2 + c3) / 2.0, c3 + 0.5}};
    ScatterFit fit;
    fit.location = Vector::Zero(5);
    fit.scatter = Matrix::Identity(2, 2);
    fit.distances = d;
    // With p = 2, only values strictly above c2 are flagged, so NaN and a distance equal to the
    // cutoff stay unflagged.
    EXPECT_EQ(fit.outliers(0.975), (std::vector<bool>{false, false, true, true}));
    McdFit mcd;
    mcd.scatter = Matrix::Identity(3, 3);
    mcd.distances = d;
    // With p = 3, the midpoint is now below the cutoff, and only c3 + 0.5 is flagged.
    EXPECT_EQ(mcd.outliers(0.975), (std::vector<bool>{false, false, false, true}));
}

}  // namespace
