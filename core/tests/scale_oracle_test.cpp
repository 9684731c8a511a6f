// The fast Mad, Qn and Sn against their plain methods, which form every
// deviation or pairwise distance and sort: one generic body over the three,
// on random samples with ties, signed zeros, subnormal and huge values, NaN
// and infinities. Consistency 1 without correction, so the result is the
// order statistic itself.

#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/plain_scales.hpp>
#include <tolvane_testing/random_samples.hpp>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel_core/scale/sn.hpp>

namespace {

struct MadCase {
    static brimsel_core::scale::Mad estimator() { return brimsel_core::scale::Mad(1.0); }
    static double plain(const std::vector<double>& x) { return tolvane_testing::plain_mad(x); }
};

struct QnCase {
    static brimsel_core::scale::Qn estimator() { return brimsel_core::scale::Qn(1.0, false); }
    static double plain(const std::vector<double>& x) { return tolvane_testing::plain_qn(x); }
};

struct SnCase {
    static brimsel_core::scale::Sn estimator() { return brimsel_core::scale::Sn(1.0, false); }
    static double plain(const std::vector<double>& x) { return tolvane_testing::plain_sn(x); }
};

template <class Case>
class ScaleOracleTest : public ::testing::Test {};

using Cases = ::testing::Types<MadCase, QnCase, SnCase>;
TYPED_TEST_SUITE(ScaleOracleTest, Cases);

void expect_matches(const brimsel_core::Result<double>& got, double statistic) {
    if (brimsel_core::is_positive(statistic)) {
        ASSERT_TRUE(got.ok()) << got.error().message();
        EXPECT_SAME(statistic, *got);
    } else {
        ASSERT_FALSE(got.ok()) << *got;
        EXPECT_EQ(got.error(), brimsel_core::RobustError::degenerate_scale());
    }
}

TYPED_TEST(ScaleOracleTest, MatchesThePlainMethodBitForBit) {
    tolvane_testing::RandomSamples samples(20261212);
    const auto estimator = TypeParam::estimator();
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<double> x = samples.sample(samples.size(2, 300), trial % 3 == 0);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n = " << x.size());
        expect_matches(estimator.scale(x), TypeParam::plain(x));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TYPED_TEST(ScaleOracleTest, HandPickedSamples) {
    const double huge = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    using tolvane_testing::kInf;
    using tolvane_testing::kNaN;
    const std::vector<std::vector<double>> cases = {
        {1, 2},
        {-huge, huge, 0, 1},  // distances overflow to +inf
        {-huge, huge, 0, 1, 2, 3, 4},
        {tiny, -tiny, 0.0, -0.0, 2 * tiny},  // subnormal distances
        {0.0, -0.0, 0.0, -0.0, 1},
        {kInf, kInf, 1, 2, 3},  // inf - inf is NaN
        {kInf, -kInf, 1, 2, 3, 4, 5},
        {-kNaN, kNaN, 1, 2, 3, 4, 5, 6},
        {kNaN, kNaN, kNaN, 1, 2},
        {kInf, kInf, kInf, 1},
    };
    const auto estimator = TypeParam::estimator();
    for (const auto& x : cases) {
        SCOPED_TRACE(::testing::PrintToString(x));
        expect_matches(estimator.scale(x), TypeParam::plain(x));
    }
}

}  // namespace
