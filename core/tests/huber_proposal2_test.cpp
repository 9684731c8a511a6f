#include <brimsel_core/scale/huber_proposal2.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <brimsel_core/scale/s_scale.hpp>

namespace {

using brimsel_core::RobustError;
using brimsel_core::scale::HuberProposal2;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

const std::vector<double> kSample = {2.1, -0.4, 3.3, 1.7, 0.2, 5.9, 1.1, -1.8, 2.6, 0.9, 14.0, 1.4};

// E[min(Z^2, k^2)] for Z standard normal, computed independently in high
// precision.
struct Consistency {
    double k;
    double expectation;
};
constexpr Consistency kConsistency[] = {
    {1.345, 0.71016454826904851311},
    {1.0, 0.5160585509617133004},
    {2.0, 0.9205369256363230354},
};

double clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// The returned s solves Huber's Proposal 2 equations together with some mu:
// mu = mean of x winsorised at mu +- k s, and s^2 = sum (winsorised - mu)^2 / (n E[min(Z^2, k^2)]).
TEST(HuberProposal2Test, SolvesTheProposal2Equations) {
    for (const auto& c : kConsistency) {
        SCOPED_TRACE(c.k);
        auto result = HuberProposal2(c.k).scale(kSample);
        ASSERT_TRUE(result.ok()) << result.error().message();
        const double s = *result;
        std::vector<double> copy = kSample;
        double mu = brimsel_core::scale::median(copy);
        for (int i = 0; i < 200; ++i) {
            double sum = 0.0;
            for (double x : kSample) sum += clamp(x, mu - c.k * s, mu + c.k * s);
            mu = sum / kSample.size();
        }
        double v = 0.0;
        for (double x : kSample) {
            const double d = clamp(x, mu - c.k * s, mu + c.k * s) - mu;
            v += d * d;
        }
        EXPECT_NEAR(std::sqrt(v / (kSample.size() * c.expectation)), s, 1e-7 * s);
    }
}

TEST(HuberProposal2Test, IsLocationAndScaleEquivariant) {
    std::vector<double> moved;
    for (double x : kSample) moved.push_back(-3.0 * x + 100.0);
    const double s = *HuberProposal2(1.345).scale(kSample);
    EXPECT_NEAR(*HuberProposal2(1.345).scale(moved), 3.0 * s, 1e-7 * s);
}

TEST(HuberProposal2Test, Failures) {
    struct Case {
        std::vector<double> data;
        double k;
        RobustError error;
    };
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::vector<Case> cases = {
        // Too few observations is checked before k.
        {{}, 1.345, RobustError::insufficient_data(1, 0)},
        {{}, kNaN, RobustError::insufficient_data(1, 0)},
        {{}, -1.0, RobustError::insufficient_data(1, 0)},
        {kSample, 0.0, RobustError::invalid_tuning(0.0)},
        {kSample, -0.0, RobustError::invalid_tuning(-0.0)},
        {kSample, -1.0, RobustError::invalid_tuning(-1.0)},
        {kSample, kInf, RobustError::invalid_tuning(kInf)},
        {kSample, -kInf, RobustError::invalid_tuning(-kInf)},
        {kSample, kNaN, RobustError::invalid_tuning(kNaN)},
        // A subnormal k passes the check; the consistency constant is then
        // negative and the iteration reports a degenerate scale.
        {kSample, tiny, RobustError::degenerate_scale()},
        {{1, 2, kNaN, 4, 5}, 1.345, RobustError::degenerate_scale()},
        {{7}, 1.345, RobustError::degenerate_scale()},
        {{5, 5, 5, 1, 9}, 1.345, RobustError::degenerate_scale()},
        // Winsorising at +- 0.01 s shrinks the scale only slowly.
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 30}, 0.01, RobustError::no_convergence(100)},
    };
    for (const auto& c : cases) {
        auto result = HuberProposal2(c.k).scale(c.data);
        ASSERT_FALSE(result.ok()) << c.k;
        EXPECT_TRUE(result.error() == c.error) << result.error().message();
    }
}

}  // namespace
