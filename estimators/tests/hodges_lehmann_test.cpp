#include <brimsel/location/hodges_lehmann.hpp>

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::location::hodges_lehmann;
using brimsel_core::RobustError;

using tolvane_testing::kNaN;
using tolvane_testing::kInf;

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

TEST(HodgesLehmann, EmptySample) {
    EXPECT_EQ(hodges_lehmann({}).error(), RobustError::insufficient_data(1, 0));
}

}  // namespace
