/*
 * Tests the shuffling used by the MCD code. shuffle_tail shuffles the last positions of a list,
 * packing several Fisher–Yates swap choices into one bounded draw per chunk. Divisor does the
 * exact 32-bit division that unpacks the digits, and ShufflePlan precomputes the chunks to replay
 * the same swaps, or only the first entries of the result. Each test compares against a plain
 * replay on a copied ChaCha8 stream, checking both the result and the words consumed.
 */
#include <brimsel/multivariate/shuffle_plan.hpp>
#include <brimsel/multivariate/shuffle_tail.hpp>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <brimsel/util/chacha8.hpp>

namespace {

using brimsel::multivariate::mcd::shuffle_tail;
using brimsel::util::ChaCha8Stream;
using brimsel::util::substream;

std::vector<std::uint64_t> iota(std::size_t n) {
    std::vector<std::uint64_t> v(n);
    std::iota(v.begin(), v.end(), std::uint64_t{0});
    return v;
}

// The product b·(b+1)·…·(b+c−1) of a chunk starting at position b − 1.
std::uint64_t chunk_bound(std::uint64_t first, std::uint64_t last) {
    // For example, chunk_bound(2, 12) = 12! = 479001600, which is asserted below.
    std::uint64_t product = 1;
    for (std::uint64_t b = first; b <= last; ++b) product *= b;
    return product;
}

// Chunks of a full shuffle: positions 1–11 (bound 2·…·12), then 12–18,
// 19–25, 26–31, 32–37, 38–42, 43–47: each the most positions whose bounds multiply
// to less than 2^32.
const std::pair<std::uint64_t, std::uint64_t> kChunks[] = {{1, 11},  {12, 18}, {19, 25}, {26, 31},
                                                           {32, 37}, {38, 42}, {43, 47}};

TEST(ShuffleTailTest, DrawsOneWordPerChunk) {
    // Lengths sit on both sides of each chunk boundary, so both full and cut last chunks are
    // exercised.
    for (const std::size_t length : {1, 2, 11, 12, 13, 18, 19, 20, 26, 27, 32, 33, 38, 39, 43, 44, 48}) {
        ChaCha8Stream shuffled = substream(77, length);
        ChaCha8Stream replayed = shuffled;
        auto list = iota(length);
        shuffle_tail(list, shuffled, length);
        for (const auto& [first, last] : kChunks)
            if (first < length) replayed.draw_below(chunk_bound(first + 1, last + 1));
        // Equal next words show the shuffle drew exactly one word per chunk, and nothing more.
        EXPECT_EQ(shuffled.next_word(), replayed.next_word()) << length;
        auto sorted = list;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, iota(length));
    }
    // 12! fits in 32 bits, but 13! = 6227020800 would not, which is why the first chunk stops at
    // position 11.
    ASSERT_EQ(chunk_bound(2, 12), 479001600u);
}

// Twelve entries take one draw below 12!/1 whose mixed-radix digits are the
// swap partners of positions 1 to 11.
TEST(ShuffleTailTest, TwelveEntriesFromOneDraw) {
    ChaCha8Stream generator = substream(5, 0);
    ChaCha8Stream copy = generator;
    // A single draw below 12! supplies all eleven swap partners.
    std::uint64_t chunk = copy.draw_below(479001600);
    auto expected = iota(12);
    for (std::uint64_t i = 1; i < 12; ++i) {
        // Position i takes the digit chunk mod (i + 1) and then divides it out. The last position
        // takes what remains, which is already below 12 after dividing by 2·…·11.
        const std::uint64_t j = i < 11 ? chunk % (i + 1) : chunk;
        chunk /= i + 1;
        std::swap(expected[i], expected[j]);
    }
    auto list = iota(12);
    shuffle_tail(list, generator, 12);
    EXPECT_EQ(list, expected);
}

TEST(ShuffleTailTest, PartialAmountsShuffleTheTailOnly) {
    ChaCha8Stream generator = substream(9, 3);
    ChaCha8Stream untouched = generator;
    auto list = iota(10);
    // An amount of 0 gives an empty tail, the whole list as head, an unchanged list and no words
    // drawn.
    const auto none = shuffle_tail(list, generator, 0);
    EXPECT_EQ(list, iota(10));
    EXPECT_TRUE(none.tail.empty());
    EXPECT_EQ(none.head.size(), 10u);
    EXPECT_EQ(generator.next_word(), untouched.next_word());

    auto partial = iota(10);
    const auto parts = shuffle_tail(partial, generator, 4);
    EXPECT_EQ(parts.tail.size(), 4u);
    EXPECT_EQ(parts.head.size(), 6u);
    // The tail is a view of the list's last four slots, not a copy.
    EXPECT_EQ(parts.tail.data(), partial.data() + 6);
    auto sorted = partial;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, iota(10));
    // More than the length shuffles everything.
    ChaCha8Stream a = substream(1, 1);
    ChaCha8Stream b = substream(1, 1);
    auto full = iota(30);
    auto more = iota(30);
    shuffle_tail(full, a, 30);
    // An amount of 1000 on 30 entries must act as 30, giving the same order from the same stream.
    shuffle_tail(more, b, 1000);
    EXPECT_EQ(full, more);
}

// 24000 shuffles of four entries must reach all 4! = 24 orders with counts near 1000. The standard
// deviation of each count is about 31, so ±160 is roughly five of them.
TEST(ShuffleTailTest, EveryOrderOfFourIsAboutEquallyLikely) {
    std::map<std::vector<std::uint64_t>, int> counts;
    for (std::uint64_t t = 0; t < 24000; ++t) {
        ChaCha8Stream generator = substream(2024, t);
        auto list = iota(4);
        shuffle_tail(list, generator, 4);
        ++counts[list];
    }
    EXPECT_EQ(counts.size(), 24u);
    for (const auto& [order, count] : counts) EXPECT_NEAR(count, 1000, 160);
}

}  // namespace

namespace {

// Divisor must reproduce n / d and n % d exactly. It is checked for d from 2 to 10001, then for
// random 32-bit d with bit 1 forced so that d ≥ 2, at n = 0, around d and at the 32-bit maximum.
TEST(ShuffleTailTest, MultiplicativeDivisionIsExact) {
    using brimsel::multivariate::mcd::shuffle_detail::Divisor;
    std::mt19937_64 rng(17);
    for (int k = 0; k < 20000; ++k) {
        const auto d = static_cast<std::uint32_t>(k < 10000 ? k + 2 : (rng() >> 32) | 2u);
        const Divisor divisor(d);
        for (const std::uint32_t n : {0u, 1u, d - 1u, d, d + 1u, 0xFFFFFFFFu, static_cast<std::uint32_t>(rng()),
                                      static_cast<std::uint32_t>(rng())}) {
            ASSERT_EQ(divisor.quotient(n), n / d) << n << " / " << d;
            ASSERT_EQ(divisor.remainder(n), n % d) << n << " % " << d;
        }
    }
}

}  // namespace

namespace {

// The precomputed plan against the plain shuffle: the same swaps in the same
// order, and the same words consumed, around every chunk length change and at
// cut last chunks.
TEST(ShuffleTailTest, PlanGivesThePlainSwaps) {
    using brimsel::multivariate::mcd::for_each_shuffle_swap;
    using brimsel::multivariate::mcd::ShufflePlan;
    using Swaps = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    // The lengths include 0, small ones, values bracketing 1625 and 65536, and every seventh
    // length from 1 below 400.
    std::vector<std::uint64_t> lengths = {0,  1,   2,    3,    11,   12,   13,   17,    18,    19,    20,   47,
                                          48, 100, 1624, 1625, 1626, 1627, 2000, 65535, 65536, 65537, 70001};
    for (std::uint64_t n = 1; n < 400; n += 7) lengths.push_back(n);
    for (const std::uint64_t length : lengths) {
        // One const plan per length is reused across six streams.
        const ShufflePlan plan(length);
        for (std::uint64_t t = 0; t < 6; ++t) {
            ChaCha8Stream plain = substream(31337, t);
            ChaCha8Stream planned = plain;
            Swaps expected;
            Swaps got;
            // Plain reference: every swap of a full shuffle, recorded in the order it happens.
            for_each_shuffle_swap(length, plain, length,
                                  [&](std::uint64_t i, std::uint64_t j) { expected.emplace_back(i, j); });
            plan.for_each_swap(planned, [&](std::uint64_t i, std::uint64_t j) { got.emplace_back(i, j); });
            ASSERT_EQ(got, expected) << "length " << length << " stream " << t;
            // Equal next words show both paths consumed the same number of words.
            ASSERT_EQ(planned.next_word(), plain.next_word()) << "length " << length;
        }
    }
}

}  // namespace

namespace {

// The prefix of the shuffled order, made eight draws at a time where it can,
// against the plain shuffle: same entries, same words consumed. Long lists
// reach the draws that serve two positions each, and their extra words.
TEST(ShuffleTailTest, PlannedPrefixIsThePlainShufflesPrefix) {
    using brimsel::multivariate::mcd::ShufflePlan;
    for (const std::uint64_t length : {2ull, 7ull, 1700ull, 1715ull, 10000ull, 65537ull, 70001ull}) {
        const ShufflePlan plan(length);
        for (std::uint64_t t = 0; t < 40; ++t) {
            for (const std::uint64_t tracked : {1ull, 3ull, 6ull, 10ull}) {
                // A prefix longer than the list is skipped.
                if (tracked > length) continue;
                ChaCha8Stream plain = substream(2718, t);
                ChaCha8Stream planned = plain;
                auto list = iota(length);
                shuffle_tail(list, plain, length);
                std::vector<std::uint64_t> prefix = iota(tracked);
                // Only the first tracked entries are built, starting from 0..tracked−1, and they
                // must equal the first entries of the full shuffle.
                plan.shuffle_prefix(planned, tracked, prefix.data());
                ASSERT_EQ(prefix, std::vector<std::uint64_t>(list.begin(), list.begin() + tracked))
                    << "length " << length << " stream " << t << " tracked " << tracked;
                ASSERT_EQ(planned.next_word(), plain.next_word()) << "length " << length;
            }
        }
    }
}

}  // namespace
