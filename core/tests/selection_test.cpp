// The selection engines against a full sort: order statistics of a sorted
// matrix, and of a multiset visited in passes with a capacity far below its
// size, so that brackets overflow, miss and stall on ties.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/random_samples.hpp>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/order/finite_part.hpp>
#include <brimsel_core/order/pairwise_matrices.hpp>
#include <brimsel_core/order/pass_select.hpp>
#include <brimsel_core/order/select.hpp>
#include <brimsel_core/order/sort.hpp>
#include <brimsel_core/order/sorted_matrix.hpp>
#include <brimsel_core/total_order.hpp>

namespace {

using brimsel_core::TotalOrderLess;
using brimsel_core::order::finite_part;
using tolvane_testing::bits;

// sort_by_total_order must match std::sort under TotalOrderLess at sizes 0 and 1, on both sides of
// 2048, and at large sizes.
TEST(TotalOrderSort, MatchesAComparisonSort) {
    tolvane_testing::RandomSamples samples(3);
    for (const std::size_t n : {0u, 1u, 2047u, 2048u, 5000u, 100000u}) {
        for (const bool non_finite : {false, true}) {
            std::vector<double> got = samples.sample(n, non_finite);
            std::vector<double> expected = got;
            std::sort(expected.begin(), expected.end(), TotalOrderLess{});
            brimsel_core::order::sort_by_total_order(got);
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(bits(expected[i]), bits(got[i])) << "n = " << n << ", i = " << i;
        }
    }
}

// NaNs of both signs with payloads (signalling ones included), which a
// selection must hand back with their bits.
std::vector<double> with_nan_payloads(std::vector<double> x, std::mt19937_64& gen) {
    static constexpr std::uint64_t kNaNs[] = {0x7FF0'0000'0000'0001ull, 0x7FF8'0000'0000'0123ull,
                                              0xFFF0'0000'0000'0002ull, 0xFFFF'FFFF'FFFF'FFFFull};
    // Under 50 elements the loop below runs zero times, so the empty-range bound is never drawn
    // from; at 1000 elements, 20 are replaced.
    std::uniform_int_distribution<std::size_t> at(0, x.empty() ? 0 : x.size() - 1);
    // at(gen) % 4 picks one of the four NaN patterns.
    for (std::size_t i = 0; i < x.size() / 50; ++i) x[at(gen)] = std::bit_cast<double>(kNaNs[at(gen) % 4]);
    return x;
}

TEST(KthElement, MatchesAStableSort) {
    tolvane_testing::RandomSamples samples(17);
    std::mt19937_64 gen(8);
    std::vector<std::size_t> sizes = {1, 2, 3, 47, 48, 49, 1000, 1001, 70000};
    for (int i = 0; i < 40; ++i) sizes.push_back(samples.size(1, 6000));
    for (const std::size_t n : sizes) {
        for (const bool non_finite : {false, true}) {
            std::vector<double> base = samples.sample(n, non_finite);
            // Only the non-finite samples receive payload NaNs.
            if (non_finite) base = with_nan_payloads(std::move(base), gen);
            std::vector<double> sorted = base;
            // A stable sort is the reference order.
            std::stable_sort(sorted.begin(), sorted.end(), TotalOrderLess{});
            // n is at least 1 for every size here, so n - 1 does not wrap.
            std::uniform_int_distribution<std::size_t> any(0, n - 1);
            // Ranks cover both ends, both medians and two random positions.
            for (const std::size_t k : {std::size_t{0}, n - 1, n / 2, (n - 1) / 2, any(gen), any(gen)}) {
                // The pair is meant to hold ranks k - 1 and k; with k = 0 the flag is false and
                // both slots are checked against rank 0.
                const auto pair = brimsel_core::order::select_adjacent(base, k, k > 0);
                ASSERT_EQ(bits(sorted[k]), bits(pair[1])) << "n = " << n << ", k = " << k;
                ASSERT_EQ(bits(sorted[k > 0 ? k - 1 : k]), bits(pair[0])) << "n = " << n << ", k = " << k;
                std::vector<double> got = base;
                // select_kth works on a copy, which it leaves rearranged.
                const double kth = brimsel_core::order::select_kth(got, k);
                SCOPED_TRACE(::testing::Message() << "n = " << n << ", k = " << k);
                ASSERT_EQ(bits(sorted[k]), bits(kth));
                ASSERT_EQ(bits(sorted[k]), bits(got[k]));
                for (std::size_t i = 0; i < n; ++i) {
                    // Nothing before position k sorts above the k-th, and nothing after it sorts
                    // below.
                    ASSERT_FALSE(i < k && TotalOrderLess{}(kth, got[i])) << "above the k-th before it, i = " << i;
                    ASSERT_FALSE(i > k && TotalOrderLess{}(got[i], kth)) << "below the k-th after it, i = " << i;
                }
                std::stable_sort(got.begin(), got.end(), TotalOrderLess{});
                // Sorting the rearranged copy must give back the reference, so no value was lost
                // or duplicated.
                for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(bits(sorted[i]), bits(got[i])) << "not a permutation";
            }
        }
    }
}

using brimsel_core::order::SortedDifferences;
using brimsel_core::order::SortedMeans;

template <class M>
std::vector<double> formed(const M& m) {
    std::vector<double> all;
    for (std::size_t r = 0; r < m.size(); ++r)
        for (std::size_t c = m.begin(r); c < m.end(r); ++c) all.push_back(m.at(r, c));
    std::sort(all.begin(), all.end(), TotalOrderLess{});
    return all;
}

template <class M>
void check_matrix(const M& m, std::mt19937_64& gen) {
    const std::vector<double> all = formed(m);
    // A matrix with no cells has no rank to check.
    if (all.empty()) return;
    std::vector<std::uint64_t> ranks = {0, all.size() - 1, all.size() / 2, (all.size() - 1) / 2};
    std::uniform_int_distribution<std::uint64_t> any(0, all.size() - 1);
    for (int i = 0; i < 6; ++i) ranks.push_back(any(gen));
    for (const std::uint64_t k : ranks) {
        const double got = brimsel_core::order::select_in_sorted_matrix(m, k);
        ASSERT_EQ(bits(all[k]), bits(got)) << "rank " << k << " of " << all.size();
        // next_in_sorted_matrix takes the k-th value and its rank and must yield rank k + 1; the
        // last rank has no successor.
        if (k + 1 < all.size()) {
            ASSERT_EQ(bits(all[k + 1]), bits(brimsel_core::order::next_in_sorted_matrix(m, got, k)))
                << "rank " << k + 1;
        }
    }
}

TEST(SortedMatrixSelection, MatchesTheFormedMatrix) {
    tolvane_testing::RandomSamples samples(99);
    std::mt19937_64 gen(5);
    for (int trial = 0; trial < 300; ++trial) {
        // Up to about 10^5 elements, so that the pivot rounds run.
        const auto part = finite_part(samples.sample(samples.size(2, 450), false));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n = " << part.sorted.size());
        // part.sorted is the sorted input that both matrices read.
        check_matrix(SortedDifferences{part.sorted}, gen);
        check_matrix(SortedMeans{part.sorted}, gen);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(SortedMatrixSelection, HeavyTies) {
    std::mt19937_64 gen(6);
    for (const std::size_t distinct : {1u, 2u, 3u, 50u}) {
        std::vector<double> x;
        // distinct = 1 makes every value 0, so every difference and mean ties.
        for (std::size_t i = 0; i < 600; ++i) x.push_back(static_cast<double>(i % distinct));
        // The matrices read sorted input, as part.sorted is above.
        std::sort(x.begin(), x.end(), TotalOrderLess{});
        SCOPED_TRACE(distinct);
        check_matrix(SortedDifferences{x}, gen);
        check_matrix(SortedMeans{x}, gen);
    }
}

// Values visited in small blocks; draws pick a value at random or, when
// `reject` is set, never succeed.
struct Listed {
    // values is held by reference, so the vector must outlive the Listed.
    const std::vector<double>& values;
    bool reject = false;

    template <class Sink>
    void visit(Sink&& sink) const {
        // Blocks of seven, with a shorter last one: 30 values visit as 7, 7, 7, 7, 2.
        for (std::size_t i = 0; i < values.size(); i += 7)
            sink(values.data() + i, std::min<std::size_t>(7, values.size() - i));
    }
    // A draw maps a random word to a value; with reject set it always fails, so selection must
    // progress without samples.
    bool draw(std::uint64_t word, double& value) const {
        if (reject) return false;
        value = values[word % values.size()];
        return true;
    }
};

TEST(PassSelection, MatchesTheSortedValues) {
    tolvane_testing::RandomSamples samples(31);
    std::mt19937_64 gen(8);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<double> values = samples.sample(samples.size(1, 30000), trial % 2 == 0);
        if (trial % 5 == 0) {  // few distinct values: brackets stall
            // Values below 1 in magnitude become 0 and all others, NaN and infinities included,
            // become trial % 3, leaving at most two distinct values.
            for (double& v : values) v = std::floor(std::fabs(v)) == 0 ? 0.0 : static_cast<double>(trial % 3);
        }
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end(), TotalOrderLess{});
        // Capacity doubles from 16 to 2048 with trial % 8, far below sizes of up to 30000.
        const std::size_t capacity = std::size_t{16} << (trial % 8);
        // Draws are rejected on trials 3, 10, 17 and so on.
        const Listed source{values, trial % 7 == 3};
        std::uniform_int_distribution<std::uint64_t> any(0, sorted.size() - 1);
        for (std::uint64_t k0 : {std::uint64_t{0}, (sorted.size() - 1) / 2, any(gen), sorted.size() - 1}) {
            // k1 is clamped so that k0 at the last rank asks for that rank twice.
            const std::uint64_t k1 = std::min<std::uint64_t>(k0 + 1, sorted.size() - 1);
            const auto got = brimsel_core::order::select_by_passes(source, sorted.size(), k0, k1, capacity);
            SCOPED_TRACE(::testing::Message() << "trial " << trial << ", n = " << sorted.size() << ", k = " << k0
                                              << ", capacity " << capacity);
            // got[0] and got[1] are the order statistics at k0 and k1.
            ASSERT_EQ(bits(sorted[k0]), bits(got[0]));
            ASSERT_EQ(bits(sorted[k1]), bits(got[1]));
        }
    }
}

}  // namespace
