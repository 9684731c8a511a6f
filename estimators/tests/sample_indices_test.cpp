/*
 * Tests sample_indices, which draws k distinct indices below n from a ChaCha8 stream by one of
 * three methods chosen from n and k. Plain versions of Floyd's method, a partial in-place shuffle
 * and rejection sampling run on copies of the same stream. A bit-for-bit match with one of them
 * shows which method ran. Further tests cover distinctness, range, a zero count, a full count and
 * k > n.
 */
#include <brimsel/util/sample_indices.hpp>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <brimsel_core/fault.hpp>
#include <brimsel/util/chacha8.hpp>

namespace {

using brimsel::util::ChaCha8Stream;
using brimsel::util::sample_indices;
using brimsel::util::substream;
using Indices = std::vector<std::uint64_t>;

// Each method written out on its own, to tell from the draws which one ran.
Indices reference_floyd(ChaCha8Stream g, std::uint64_t n, std::uint64_t k) {
    // For each v from n−k to n−1, draws t ≤ v. If t is already taken, that earlier entry becomes
    // v, and t is appended; this fixes the output order that must match.
    Indices out;
    for (std::uint64_t v = n - k; v < n; ++v) {
        const std::uint64_t t = g.draw_below(v + 1);
        for (auto& x : out) {
            if (x == t) x = v;
        }
        out.push_back(t);
    }
    return out;
}

// Swaps only the first k slots of 0..n−1, each with a slot at or after it, then cuts the array to
// k.
Indices reference_inplace(ChaCha8Stream g, std::uint64_t n, std::uint64_t k) {
    Indices a(n);
    std::iota(a.begin(), a.end(), std::uint64_t{0});
    for (std::uint64_t i = 0; i < k; ++i) std::swap(a[i], a[i + g.draw_below(n - i)]);
    a.resize(k);
    return a;
}

// Repeats are drawn again, so the number of words consumed depends on collisions.
Indices reference_rejection(ChaCha8Stream g, std::uint64_t n, std::uint64_t k) {
    Indices out;
    while (out.size() < k) {
        const std::uint64_t x = g.draw_below_by_rejection(n);
        if (std::find(out.begin(), out.end(), x) == out.end()) out.push_back(x);
    }
    return out;
}

enum class Method { Floyd, InPlace, Rejection };

struct ChoiceCase {
    std::uint64_t n;
    std::uint64_t k;
    Method expected;
    const char* why;
};

TEST(SampleIndices, MethodChoice) {
    const std::vector<ChoiceCase> cases = {
        {100, 12, Method::InPlace, "(1.6*12+10)*12 = 350.4 > 100"},
        {1000, 12, Method::Floyd, "1000 > 350.4"},
        {350, 12, Method::InPlace, "350 < 350.4"},
        {351, 12, Method::Floyd, "351 > 350.4"},
        {12, 11, Method::Floyd, "k <= 11 is always Floyd"},
        {1000, 162, Method::InPlace, "(1.6*162+10)*162 = 43610.4"},
        {50000, 162, Method::Floyd, "50000 > 43610.4"},
        {1000, 163, Method::InPlace, "270*163 = 44010"},
        {50000, 163, Method::Rejection, "50000 > 44010"},
        {600000, 12, Method::Floyd, "large-n constants"},
        {600000, 200, Method::Rejection, "36.67*200 = 7333"},
        // In single precision 330/9 * 13638 rounds to 500060.03, above n; in
        // exact arithmetic it is 500060, not above n.
        {500060, 13638, Method::InPlace, "single-precision threshold"},
        {500061, 13638, Method::Rejection, "above the single-precision threshold"},
        {std::uint64_t{1} << 32, 5, Method::Rejection, "n >= 2^32 always rejects"},
    };
    for (const auto& c : cases) {
        // The stream is keyed on n ^ k so each case draws differently; g0 stays untouched so every
        // reference starts from the same state.
        const ChaCha8Stream g0 = substream(99, c.n ^ c.k);
        Indices expected;
        switch (c.expected) {
            case Method::Floyd:
                expected = reference_floyd(g0, c.n, c.k);
                break;
            case Method::InPlace:
                expected = reference_inplace(g0, c.n, c.k);
                break;
            case Method::Rejection:
                expected = reference_rejection(g0, c.n, c.k);
                break;
        }
        // sample_indices advances its generator, so it gets its own copy of g0.
        ChaCha8Stream g = g0;
        const Indices got = sample_indices(g, c.n, c.k);
        EXPECT_EQ(got, expected) << "n=" << c.n << " k=" << c.k << ": " << c.why;
        // The methods must really differ on these streams for the check to mean anything.
        if (c.expected != Method::Floyd && c.n < (std::uint64_t{1} << 32) && c.k <= 1000) {
            EXPECT_NE(got, reference_floyd(g0, c.n, c.k)) << "n=" << c.n << " k=" << c.k;
        }
        if (c.expected != Method::InPlace && c.n < 1'000'000) {
            EXPECT_NE(got, reference_inplace(g0, c.n, c.k)) << "n=" << c.n << " k=" << c.k;
        }
    }
}

TEST(SampleIndices, DistinctAndInRange) {
    // n = k = 20 takes the whole population, and n = 2^40 forces rejection; every result must have
    // k distinct values below n.
    for (auto [n, k] : {std::pair<std::uint64_t, std::uint64_t>{20, 20},
                        {100, 12},
                        {1000, 12},
                        {1000, 400},
                        {50000, 163},
                        {std::uint64_t{1} << 40, 50}}) {
        ChaCha8Stream g = substream(3, n + k);
        const Indices got = sample_indices(g, n, k);
        ASSERT_EQ(got.size(), k);
        EXPECT_EQ(std::set<std::uint64_t>(got.begin(), got.end()).size(), k) << n << " " << k;
        for (auto x : got) EXPECT_LT(x, n);
    }
}

TEST(SampleIndices, ZeroCountConsumesNothing) {
    // A count of zero returns an empty result and leaves the stream where it was, even for n = 0
    // and n above 2^32.
    for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{1} << 33}) {
        ChaCha8Stream g = substream(1, 2);
        ChaCha8Stream untouched = g;
        EXPECT_TRUE(sample_indices(g, n, 0).empty());
        EXPECT_EQ(g.next_word(), untouched.next_word()) << "n=" << n;
    }
}

TEST(SampleIndices, FloydWithFullCountIsPermutation) {
    ChaCha8Stream g = substream(8, 0);
    // With k = 11 on the Floyd path and k = n, every index from 0 to 10 must come out once.
    const Indices got = sample_indices(g, 11, 11);
    Indices sorted = got;
    std::sort(sorted.begin(), sorted.end());
    Indices all(11);
    std::iota(all.begin(), all.end(), std::uint64_t{0});
    EXPECT_EQ(sorted, all);
}

TEST(SampleIndices, MoreThanPopulationIsInternalFault) {
    ChaCha8Stream g = substream(0, 0);
    // Asking for more indices than the population throws InternalFault rather than returning an
    // error value.
    EXPECT_THROW(sample_indices(g, 3, 4), brimsel_core::InternalFault);
}

}  // namespace
