#include <brimsel_core/scale/s_scale.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/rho/rho.hpp>

namespace {

using brimsel_core::InternalFault;
using brimsel_core::RobustError;
using brimsel_core::rho::Hampel;
using brimsel_core::rho::LeastSquares;
using brimsel_core::rho::TukeyBiweight;
using brimsel_core::scale::median;
using brimsel_core::scale::SScale;

using tolvane_testing::kNaN;
using tolvane_testing::kInf;
using tolvane_testing::bits;


TEST(MedianTest, SortsInPlaceByTotalOrder) {
    std::vector<double> odd = {3, 1, 2};
    EXPECT_EQ(median(odd), 2.0);
    EXPECT_EQ(odd, (std::vector<double>{1, 2, 3}));

    std::vector<double> even = {4, 1, 3, 2};
    EXPECT_EQ(median(even), 2.5);

    // NaN of either sign takes its place at an end.
    std::vector<double> nans = {kNaN, 1, -kNaN};
    EXPECT_EQ(median(nans), 1.0);
    EXPECT_TRUE(std::signbit(nans[0]) && std::isnan(nans[0]));
    EXPECT_TRUE(!std::signbit(nans[2]) && std::isnan(nans[2]));

    // -0 sorts before +0.
    std::vector<double> zeros = {0.0, -0.0, -0.0};
    EXPECT_EQ(bits(median(zeros)), bits(-0.0));
    std::vector<double> pair = {0.0, -0.0};
    EXPECT_EQ(bits(median(pair)), bits(0.0));

    std::vector<double> infinite = {kInf, -kInf};
    EXPECT_TRUE(std::isnan(median(infinite)));

    std::vector<double> empty;
    EXPECT_THROW(median(empty), InternalFault);
}

TEST(MedianTest, SelectionGivesTheSortedMedianBitForBit) {
    using brimsel_core::scale::select_median;
    const std::vector<std::vector<double>> samples = {
        {3, 1, 2},
        {4, 1, 3, 2},
        {kNaN, 1, -kNaN},
        {0.0, -0.0, -0.0},
        {0.0, -0.0},
        {kInf, -kInf},
        {5, 5, 5, 1, 1, 9, kNaN, -0.0, 0.0, 2, 2, -kInf},
        {7.5},
    };
    for (const auto& sample : samples) {
        std::vector<double> sorted = sample;
        std::vector<double> selected = sample;
        EXPECT_EQ(bits(select_median(selected)), bits(median(sorted)));
    }
    // A longer pseudo-random sample with many ties.
    std::vector<double> long_sample;
    std::uint64_t state = 12345;
    for (int i = 0; i < 1001; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        long_sample.push_back(static_cast<double>((state >> 33) % 97) - 48.0);
    }
    for (std::size_t n : {1000u, 1001u}) {
        std::vector<double> sorted(long_sample.begin(), long_sample.begin() + n);
        std::vector<double> selected = sorted;
        EXPECT_EQ(bits(select_median(selected)), bits(median(sorted)));
    }
    std::vector<double> empty;
    EXPECT_THROW(select_median(empty), InternalFault);
}

const std::vector<double> kSample = {2.1, -0.4, 3.3, 1.7, 0.2, 5.9, 1.1, -1.8, 2.6, 0.9, 14.0, 1.4, 4.4};

template <class L>
double mean_rho(const L& loss, const std::vector<double>& x, double s) {
    double sum = 0.0;
    for (double v : x) sum += loss.rho(v / s);
    return sum / x.size();
}

// The raw (uncentred) values solve mean rho(x_i / s) = delta.
TEST(SScaleTest, SolvesTheScaleEquation) {
    const TukeyBiweight tukey(1.547);
    const double delta = *tukey.rho_sup() / 2.0;
    auto result = SScale<TukeyBiweight>(tukey, delta, 1e-12, 500).scale(kSample);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_NEAR(mean_rho(tukey, kSample, *result), delta, 1e-9);

    const Hampel hampel(1.0, 2.0, 4.0);
    const double hampel_delta = *hampel.rho_sup() / 4.0;
    auto hampel_result = SScale<Hampel>(hampel, hampel_delta, 1e-12, 500).scale(kSample);
    ASSERT_TRUE(hampel_result.ok()) << hampel_result.error().message();
    EXPECT_NEAR(mean_rho(hampel, kSample, *hampel_result), hampel_delta, 1e-9);
}

// One step from the normalised-MAD start; an infinite tolerance accepts it.
TEST(SScaleTest, FirstStepFromTheNormalisedMad) {
    const std::vector<double> x = {1, 2, 4, 7, 11};
    // median 4, deviations 3, 2, 0, 3, 7, median 3
    const double start = 1.482602218505602 * 3.0;
    const TukeyBiweight tukey(1.547);
    double sum = -0.0;
    for (double v : x) sum += tukey.rho(v / start);
    const double expected = std::sqrt((sum / 5.0) / 0.1) * start;
    auto result = SScale<TukeyBiweight>(tukey, 0.1, kInf, 1).scale(x);
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(*result, expected);
}

TEST(SScaleTest, NaNValuesTakeTheLossValueAtNaN) {
    std::vector<double> x = kSample;
    x[3] = kNaN;
    x[7] = -kNaN;
    // Tukey's rho(NaN) is its supremum: a minority of NaN leaves a finite scale.
    auto tukey = SScale<TukeyBiweight>(TukeyBiweight(1.547), 0.2, 1e-10, 500).scale(x);
    ASSERT_TRUE(tukey.ok()) << tukey.error().message();
    EXPECT_TRUE(std::isfinite(*tukey));
    // Least squares' rho(NaN) is NaN.
    auto ls = SScale<LeastSquares>(LeastSquares{}, 0.5, 1e-10, 500).scale(x);
    ASSERT_FALSE(ls.ok());
    EXPECT_TRUE(ls.error() == RobustError::degenerate_scale());
}

TEST(SScaleTest, Failures) {
    struct Case {
        std::vector<double> data;
        double delta;
        double tol;
        std::uint64_t max_iter;
        RobustError error;
    };
    const std::vector<Case> cases = {
        {{}, 0.2, 1e-8, 100, RobustError::insufficient_data(1, 0)},
        {{}, kNaN, kNaN, 0, RobustError::insufficient_data(1, 0)},
        {kSample, 0.2, 1e-8, 0, RobustError::no_convergence(0)},
        // A degenerate start wins over max_iter = 0.
        {{3, 3, 3, 1, 9}, 0.2, 1e-8, 0, RobustError::degenerate_scale()},
        {{3}, 0.2, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, 0.0, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, -0.2, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, kNaN, 1e-8, 100, RobustError::degenerate_scale()},
        {kSample, 0.2, kNaN, 7, RobustError::no_convergence(7)},
        {kSample, 0.2, -1.0, 7, RobustError::no_convergence(7)},
        {kSample, 0.2, 0.0, 3, RobustError::no_convergence(3)},
    };
    for (const auto& c : cases) {
        auto result = SScale<TukeyBiweight>(TukeyBiweight(1.547), c.delta, c.tol, c.max_iter).scale(c.data);
        ASSERT_FALSE(result.ok());
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

}  // namespace
