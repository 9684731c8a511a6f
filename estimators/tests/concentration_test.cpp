/*
 * Checks Concentration, built once from a data matrix x and a subset size h, against the plain
 * linalg functions and h_smallest, requiring identical bits rather than closeness. estimate and
 * estimate_pair fill State values from lists of row indices. log_det, invert, select and step are
 * then each compared with the mean, covariance, log-determinant, inverse, Mahalanobis distances
 * and h-smallest selection computed separately. The test calls invert before select and passes
 * select only the location. The generated data adds ties, non-finite values and a negative zero so
 * that these comparisons meet awkward inputs.
 */
#include <brimsel/multivariate/concentration.hpp>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/multivariate/h_smallest.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include "multivariate_test_data.hpp"

namespace {

using brimsel::multivariate::mcd::Concentration;
using brimsel::multivariate::mcd::h_smallest;
using brimsel::multivariate::mcd::State;
using brimsel_core::Matrix;
using brimsel_core::Vector;
namespace linalg = brimsel::multivariate::linalg;
using multivariate_test_data::rows_of;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Rounded values give tied distances; a few rows carry NaN, ±inf or −0.
Matrix awkward_data(Eigen::Index n, Eigen::Index p, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Matrix x(n, p);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) {
            // Every ninth row is shifted by 8 to form a group of outlying rows, and odd rows are
            // rounded to integers so that distances tie.
            const double v = normal(rng) * 3.0 + (i % 9 == 0 ? 8.0 : 0.0);
            x(i, j) = i % 2 ? std::round(v) : v;
        }
    }
    // Only larger matrices get the special values, so the smallest case of p + 2 rows stays
    // finite. Rows 3, 7 and 11 become non-finite, while row 13 gets -0.0, which is still a usable
    // finite value.
    if (n > 40) {
        x(3, 0) = kNaN;
        x(7, p - 1) = kInf;
        x(11, 0) = -kInf;
        x(13, 0) = -0.0;
    }
    return x;
}

// Each part of the concentration step against the plain functions it stands
// for, bit for bit, over orders with and without a fixed-order kernel.
TEST(ConcentrationTest, MatchesThePlainStepsBitForBit) {
    int compared = 0;
    for (const Eigen::Index p : {1, 2, 3, 5, 8, 9, 12}) {
        // n = p + 2 is the smallest size tried: for p = 3, n = 5 and h = (5 + 3 + 1) / 2 = 4 with
        // integer division.
        for (const Eigen::Index n : {Eigen::Index{p + 2}, Eigen::Index{301}, Eigen::Index{5000}}) {
            const Matrix x = awkward_data(n, p, static_cast<unsigned>(n * 31 + p));
            // Integer division rounds down: n = 301 and p = 2 give h = 152.
            const auto h = static_cast<std::size_t>((n + p + 1) / 2);
            Concentration concentration(x, h);
            std::mt19937_64 rng(static_cast<unsigned>(p));
            std::vector<std::uint64_t> start(static_cast<std::size_t>(n));
            std::iota(start.begin(), start.end(), std::uint64_t{0});
            std::shuffle(start.begin(), start.end(), rng);
            // Clean rows only, so that the start can be inverted.
            start.erase(std::remove_if(start.begin(), start.end(),
                                       [n](std::uint64_t r) { return n > 40 && (r == 3 || r == 7 || r == 11); }),
                        start.end());
            // The start is capped at 3p + 3 rows, so 18 rows for p = 5; with n = p + 2 the whole
            // shuffled list is shorter than the cap and stays as it is.
            start.resize(std::min<std::size_t>(start.size(), static_cast<std::size_t>(3 * p + 3)));

            State state;
            concentration.estimate(start, state);
            const auto plain = linalg::mean_covariance(rows_of(x, start));
            EXPECT_SAME_ELEMENTS(plain.mean, state.location) << p << " " << n;
            EXPECT_SAME_ELEMENTS(plain.covariance.reshaped(), state.covariance.reshaped()) << p << " " << n;

            const auto log_det = linalg::spd_logdet(plain.covariance);
            const auto fast_log_det = concentration.log_det(state.covariance);
            // Both paths must agree on whether the covariance is usable; if it is not, the step
            // loop is skipped for this case.
            ASSERT_EQ(log_det.ok(), fast_log_det.has_value());
            if (!log_det.ok()) continue;
            EXPECT_SAME(*log_det, *fast_log_det);

            // Each round rebuilds one step by hand: inverse, squared distances, the h smallest,
            // then their mean and covariance, which must equal what step writes into state.
            for (int step = 0; step < 3; ++step) {
                const auto inverse = linalg::spd_inverse_logdet(state.covariance);
                ASSERT_EQ(inverse.ok(), concentration.invert(state.covariance));
                if (!inverse.ok()) break;
                const Vector d2 = linalg::mahalanobis_sq(x, state.location, inverse->inverse);
                const auto expected = h_smallest(d2, h);
                ASSERT_EQ(expected, concentration.select(state.location)) << p << " " << n << " " << step;
                const auto next = linalg::mean_covariance(rows_of(x, expected));
                ASSERT_TRUE(concentration.step(state));
                EXPECT_SAME_ELEMENTS(next.mean, state.location);
                EXPECT_SAME_ELEMENTS(next.covariance.reshaped(), state.covariance.reshaped());
                ++compared;
            }
        }
    }
    // 7 orders times 3 sizes times 3 steps allow 63 comparisons, so requiring 40 keeps failed
    // inverses from quietly emptying the test.
    EXPECT_GE(compared, 40);  // most cases run all three steps
}

// Two subsets estimated together: each gets exactly the plain bits of its
// own rows, with equal and unequal sizes and orders past the fixed kernels.
TEST(ConcentrationTest, PairedEstimatesMatchThePlainOnes) {
    for (const Eigen::Index p : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        const Eigen::Index n = 700;
        const Matrix x = awkward_data(n, p, static_cast<unsigned>(p + 100));
        // h = 351 out of n = 700 rows.
        Concentration concentration(x, 351);
        std::mt19937_64 rng(static_cast<unsigned>(p + 7));
        for (const std::size_t second_size : {std::size_t{351}, std::size_t{200}}) {
            std::vector<std::uint64_t> first(static_cast<std::size_t>(n));
            std::iota(first.begin(), first.end(), std::uint64_t{0});
            std::vector<std::uint64_t> second = first;
            std::shuffle(first.begin(), first.end(), rng);
            std::shuffle(second.begin(), second.end(), rng);
            first.resize(351);
            second.resize(second_size);
            // Only the second list is sorted, so each pair mixes a shuffled index order with an
            // ascending one.
            std::sort(second.begin(), second.end());
            State a;
            State b;
            concentration.estimate_pair(first, a, second, b);
            const auto plain_a = linalg::mean_covariance(rows_of(x, first));
            const auto plain_b = linalg::mean_covariance(rows_of(x, second));
            EXPECT_SAME_ELEMENTS(plain_a.mean, a.location) << p << " " << second_size;
            EXPECT_SAME_ELEMENTS(plain_a.covariance.reshaped(), a.covariance.reshaped()) << p;
            EXPECT_SAME_ELEMENTS(plain_b.mean, b.location) << p << " " << second_size;
            EXPECT_SAME_ELEMENTS(plain_b.covariance.reshaped(), b.covariance.reshaped()) << p;
        }
    }
}

TEST(ConcentrationTest, ASingularCovarianceLeavesTheStateUnchanged) {
    const Matrix x = awkward_data(20, 2, 4);
    Concentration concentration(x, 11);
    // A zero covariance cannot be inverted, so step must report failure and leave the zero matrix
    // in place, and log_det must give no value.
    State state{Vector::Zero(2), Matrix::Zero(2, 2)};
    EXPECT_FALSE(concentration.step(state));
    EXPECT_TRUE((state.covariance.array() == 0.0).all());
    EXPECT_FALSE(concentration.log_det(state.covariance).has_value());
}

}  // namespace
