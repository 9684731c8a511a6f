#include <brimsel/location/hodges_lehmann.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/plain_scales.hpp>
#include <tolvane_testing/random_samples.hpp>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::location::hodges_lehmann;
using brimsel_core::RobustError;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

TEST(HodgesLehmann, Examples) {
    struct Case {
        const char* name;
        std::vector<double> sample;
        double expected;
    };
    const std::vector<Case> cases = {
        {"one value", {-3.25}, -3.25},
        {"two values", {1, 4}, 2.5},
        {"odd count of averages", {1, 2, 3}, 2.0},
        // Averages 0, 0, 5, 0, 5, 10: the i = j terms count, else the
        // result would be 5.
        {"self-pairs included", {0, 0, 10}, 2.5},
        // Four infinite averages sort last: (2.5 + 3) / 2.
        {"infinite value", {1, 2, 3, kInf}, 2.75},
        {"outlier resisted", {1, 2, 3, 4, 1000}, 3.0},
    };
    for (const auto& c : cases) {
        const auto got = hodges_lehmann(c.sample);
        ASSERT_TRUE(got.ok()) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name;
    }
}

TEST(HodgesLehmann, NaNTakesItsTotalOrderPlace) {
    // Three NaN averages sort after 1, 1.5, 2: the median mixes 2 with a NaN.
    const std::vector<double> x = {kNaN, 1, 2};
    EXPECT_TRUE(std::isnan(*hodges_lehmann(x)));
}

// The plain method: every Walsh average formed, sorted, and the middle taken.
double plain(const std::vector<double>& x) {
    std::vector<double> averages;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = i; j < x.size(); ++j) averages.push_back((x[j] + x[i]) * 0.5);
    return tolvane_testing::plain_median(averages);
}

TEST(HodgesLehmann, MatchesThePlainMethodBitForBit) {
    tolvane_testing::RandomSamples samples(2103);
    for (int trial = 0; trial < 3000; ++trial) {
        const std::vector<double> x = samples.sample(samples.size(1, 300), trial % 3 == 0);
        const auto got = hodges_lehmann(x);
        ASSERT_TRUE(got.ok());
        EXPECT_SAME(plain(x), *got) << "trial " << trial << ", n = " << x.size();
    }
}

TEST(HodgesLehmann, NonFiniteSamplesMatchThePlainMethod) {
    const double huge = std::numeric_limits<double>::max();
    const std::vector<std::vector<double>> cases = {
        {kInf, -kInf},  // the NaN of inf + -inf
        {kInf, -kInf, 1, 2, 3},
        {kInf, kInf, -kInf, 0, 1},
        {kNaN, -kNaN},  // the later NaN of a pair
        {-kNaN, kNaN, 1},
        {kNaN, 1, -kNaN, 2, kInf, -kInf, 3},
        {kNaN, kNaN, kNaN},
        {huge, huge, -huge, kInf, 1},  // sums that overflow tie with inf
        {-kInf, -kInf, -kInf, 5},
    };
    for (const auto& x : cases) {
        EXPECT_SAME(plain(x), *hodges_lehmann(x)) << ::testing::PrintToString(x);
    }
}

// Beyond a million averages, so that the selection runs its pivot rounds.
TEST(HodgesLehmann, LargeSamplesMatchThePlainMethod) {
    tolvane_testing::RandomSamples samples(4);
    for (const bool non_finite : {false, true}) {
        for (const bool ties : {false, true}) {
            std::vector<double> x = samples.sample(1501, false);
            if (ties) {
                for (double& v : x) v = std::round(std::fmod(std::fabs(v), 5.0));
            }
            if (non_finite) {
                x[10] = kInf;
                x[20] = -kNaN;
            }
            SCOPED_TRACE(::testing::Message() << "non-finite " << non_finite << ", ties " << ties);
            EXPECT_SAME(plain(x), *hodges_lehmann(x));
        }
    }
}

TEST(HodgesLehmann, EmptySample) { EXPECT_EQ(hodges_lehmann({}).error(), RobustError::insufficient_data(1, 0)); }

}  // namespace
