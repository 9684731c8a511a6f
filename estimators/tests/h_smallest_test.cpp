#include <brimsel/multivariate/h_smallest.hpp>
#include <brimsel/multivariate/select_smallest.hpp>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <brimsel_core/total_order.hpp>
#include <tolvane_testing/support.hpp>

#include "multivariate_test_data.hpp"

namespace {

using brimsel::multivariate::mcd::h_smallest;
using brimsel_core::Vector;
using multivariate_test_data::plain_h_smallest;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

TEST(HSmallestTest, TotalOrderWithTiesToTheLowerRow) {
    const Vector d2{{3.0, -0.0, kNaN, 0.0, -kNaN, kInf, 1.0, 0.0, -kInf, 3.0}};
    EXPECT_EQ(h_smallest(d2, 1), (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(h_smallest(d2, 3), (std::vector<std::uint64_t>{1, 4, 8}));
    EXPECT_EQ(h_smallest(d2, 4), (std::vector<std::uint64_t>{1, 3, 4, 8}));
    EXPECT_EQ(h_smallest(d2, 7), (std::vector<std::uint64_t>{0, 1, 3, 4, 6, 7, 8}));
    EXPECT_EQ(h_smallest(d2, 9), (std::vector<std::uint64_t>{0, 1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(h_smallest(d2, 10).size(), 10u);
    EXPECT_EQ(h_smallest(d2, 99).size(), 10u);
    EXPECT_TRUE(h_smallest(d2, 0).empty());
    EXPECT_TRUE(h_smallest(Vector(0), 3).empty());
}

// Small and large n (the large ones bracket the threshold from a sample),
// few distinct values (many ties at the threshold), special values.
TEST(HSmallestTest, MatchesTheStableSortOnRandomInputs) {
    std::mt19937_64 rng(11);
    const double specials[] = {0.0, -0.0, kNaN, -kNaN, kInf, -kInf, 1.0};
    for (const std::size_t n : {5, 17, 300, 4096, 4097, 9000, 20000}) {
        for (const int distinct : {2, 7, 50, 0}) {
            Vector d2(static_cast<Eigen::Index>(n));
            for (Eigen::Index i = 0; i < d2.size(); ++i) {
                if (rng() % 50 == 0) d2(i) = specials[rng() % 7];
                else if (distinct > 0) d2(i) = static_cast<double>(rng() % distinct);
                else d2(i) = std::ldexp(static_cast<double>(rng() >> 11), -50);
            }
            for (const std::size_t h : {std::size_t{1}, n / 3, n / 2 + 1, n - 1, n})
                ASSERT_EQ(h_smallest(d2, h), plain_h_smallest(d2, h)) << n << " " << distinct << " " << h;
        }
    }
}

// The selection with its vector passes and with the plain ones, whichever the
// CPU runs, against the stable sort: bracketed and unbracketed sizes, lengths
// that leave partial vector steps, many ties at the threshold.
TEST(HSmallestTest, PlainAndVectorPassesSelectTheSameRows) {
    using brimsel::multivariate::mcd::select_smallest;
    using brimsel::multivariate::mcd::detail::select_smallest_plain;
    std::mt19937_64 rng(29);
    std::vector<std::int64_t> scratch;
    std::vector<std::uint64_t> fast;
    std::vector<std::uint64_t> plain;
    for (const std::size_t n : {1, 7, 9, 63, 1000, 4103, 10007}) {
        for (const int distinct : {3, 0}) {
            Vector d2(static_cast<Eigen::Index>(n));
            for (Eigen::Index i = 0; i < d2.size(); ++i)
                d2(i) = distinct > 0 ? static_cast<double>(rng() % distinct) - 1.0
                                     : std::ldexp(static_cast<double>(rng() >> 11), -50) - 0.25;
            std::vector<std::int64_t> keys(n);
            for (std::size_t i = 0; i < n; ++i)
                keys[i] = brimsel_core::total_order_key(d2(static_cast<Eigen::Index>(i)));
            for (const std::size_t h : {std::size_t{1}, n / 2, n / 2 + 1, n - 1}) {
                select_smallest(keys, h, scratch, fast);
                select_smallest_plain(keys, h, scratch, plain);
                const auto expected = plain_h_smallest(d2, h);
                ASSERT_EQ(fast, expected) << n << " " << distinct << " " << h;
                ASSERT_EQ(plain, expected) << n << " " << distinct << " " << h;
            }
        }
    }
}

// Every sampled position holds the smallest value, so the bracket from the
// sample misses the threshold and the selection falls back to all keys.
TEST(HSmallestTest, AnUnrepresentativeSampleStillGivesTheExactSet) {
    const std::size_t n = 8192;
    Vector d2(static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < n; ++i) d2(static_cast<Eigen::Index>(i)) = static_cast<double>(n - i);
    for (std::size_t j = 0; j < 1024; ++j) d2(static_cast<Eigen::Index>(j * n / 1024)) = 0.5;
    for (const std::size_t h : {1000, 1024, 1025, 4000}) EXPECT_EQ(h_smallest(d2, h), plain_h_smallest(d2, h)) << h;
}

}  // namespace
