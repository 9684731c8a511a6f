#pragma once
// Order statistics of a multiset too large to hold, whose values can be
// produced again pass after pass (pairwise slopes, pairwise means): a pass
// counts the values below a bracket and keeps those inside it, the bracket
// being placed from a sample so that the ranks sought fall inside. Memory is
// bounded by the capacity given; the values are whatever the source computes,
// so the statistics are exactly those of the formed multiset.
//
// A source S provides
//   template <class Sink> void visit(Sink&& sink) const;
//       calls sink(const double* values, std::size_t count) on blocks that
//       together hold every value once;
//   bool draw(std::uint64_t word, double& value) const;
//       sets `value` to a value of the multiset picked by a random word, or
//       returns false to reject the word.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/order/select.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

namespace detail {

// SplitMix64: a fixed, cheap stream of well-mixed words, so that the passes
// (and so the running time) are the same on every run.
inline std::uint64_t mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keys in [lo, hi] (inclusive) placed around the relative ranks r0 <= r1 of
// `count` values, from a sorted sample of them; the margin is a few standard
// deviations of a sample rank, or none, so that one sampled value splits the
// values, when a wider bracket has failed to shrink them.
inline std::pair<std::int64_t, std::int64_t> bracket(std::span<const double> sorted_sample, std::uint64_t r0,
                                                     std::uint64_t r1, std::uint64_t count, std::int64_t lo,
                                                     std::int64_t hi, bool narrow) {
    const double s = static_cast<double>(sorted_sample.size());
    const double scale = s / static_cast<double>(count);
    if (narrow) {
        const double at = std::min(std::floor(static_cast<double>(r0) * scale), s - 1.0);
        const std::int64_t key = total_order_key(sorted_sample[static_cast<std::size_t>(at)]);
        return {key, key};
    }
    const double margin = 3.0 * std::sqrt(s) + 1.0;
    const double low = std::floor(static_cast<double>(r0) * scale - margin);
    const double high = std::ceil(static_cast<double>(r1) * scale + margin);
    if (low >= 0.0) lo = total_order_key(sorted_sample[static_cast<std::size_t>(low)]);
    if (high < s) hi = total_order_key(sorted_sample[static_cast<std::size_t>(high)]);
    return {lo, hi};
}

// The value of `source` nearest to the key on one side: the largest below it
// or the smallest above it. One pass; such a value exists.
template <class S>
double nearest_by_pass(const S& source, std::int64_t key, bool above) {
    bool found = false;
    std::int64_t best = 0;
    double value = 0.0;
    source.visit([&](const double* values, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t k = total_order_key(values[i]);
            if (above ? (k > key && (!found || k < best)) : (k < key && (!found || k > best))) {
                found = true;
                best = k;
                value = values[i];
            }
        }
    });
    return value;
}

}  // namespace detail

// The elements at ranks k0 and k1 (0-based, ascending totalOrder) of the
// `count` values of `source`, where k0 <= k1 <= k0 + 1 < count + 1 and
// k1 < count. At most about 2 * capacity values are held at once.
template <class S>
std::array<double, 2> select_by_passes(const S& source, std::uint64_t count, std::uint64_t k0, std::uint64_t k1,
                                       std::size_t capacity) {
    if (k1 >= count || k0 > k1 || k1 > k0 + 1) fault("order statistics beyond the multiset: index out of range");
    const std::size_t sample_limit = std::max<std::size_t>(capacity / 4, 1024);

    // The region [low, high] of keys holds the ranks base ... base + inside - 1.
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
    std::uint64_t base = 0;
    std::uint64_t inside = count;

    // The first bracket from values drawn at random.
    std::vector<double> sample;
    std::int64_t lo = low;
    std::int64_t hi = high;
    if (count > capacity) {
        std::uint64_t state = 0x2545F4914F6CDD1Dull;
        for (std::size_t tries = 0; tries < 4 * sample_limit && sample.size() < sample_limit; ++tries) {
            state += 0x9E3779B97F4A7C15ull;
            double v;
            if (source.draw(detail::mix64(state), v)) sample.push_back(v);
        }
        if (!sample.empty()) {
            std::sort(sample.begin(), sample.end(), TotalOrderLess{});
            std::tie(lo, hi) = detail::bracket(sample, k0, k1, count, low, high, false);
        }
    }

    std::vector<double> kept;
    // Keys of a Bernoulli sample of the values inside the bracket, kept below
    // `sample_limit` by halving the rate, for the next bracket if this one
    // holds more values than the capacity.
    std::vector<std::pair<std::uint64_t, double>> hashed;
    for (;;) {
        kept.clear();
        hashed.clear();
        std::uint64_t below = 0;
        std::uint64_t in = 0;
        std::uint64_t threshold = std::numeric_limits<std::uint64_t>::max();
        // The sample is only needed if the bracket can overflow.
        const bool sampling = inside > capacity;
        const auto keep = [&](double value) {
            ++in;
            if (kept.size() < capacity) kept.push_back(value);
            if (!sampling) return;
            const std::uint64_t h = detail::mix64(in);
            if (h > threshold) return;
            hashed.emplace_back(h, value);
            if (hashed.size() > sample_limit) {
                threshold /= 2;
                std::erase_if(hashed, [threshold](const auto& e) { return e.first > threshold; });
            }
        };
        source.visit([&](const double* values, std::size_t n) {
            // Locals, so that the stores of `keep` do not force reloads; each
            // range test is one unsigned comparison, so that the only branch
            // is the rarely taken one into the bracket.
            const std::uint64_t from = static_cast<std::uint64_t>(low);
            const std::uint64_t first = static_cast<std::uint64_t>(lo);
            const std::uint64_t below_width = first - from;
            const std::uint64_t width = static_cast<std::uint64_t>(hi) - first;
            std::uint64_t block_below = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const auto key = static_cast<std::uint64_t>(total_order_key(values[i]));
                block_below += static_cast<std::uint64_t>(key - from < below_width);
                if (key - first <= width) [[unlikely]]
                    keep(values[i]);
            }
            below += block_below;
        });

        const std::uint64_t r0 = k0 - base;
        const std::uint64_t r1 = k1 - base;
        if (r0 >= below && r1 < below + in) {
            if (lo == hi) return {kept.front(), kept.front()};
            if (in <= capacity) {
                const std::size_t at = static_cast<std::size_t>(r0 - below);
                const double first = select_kth(kept, at);
                if (r1 == r0) return {first, first};
                return {first, min_by_total_order(std::span<const double>(kept).subspan(at + 1))};
            }
            const bool stalled = in == inside;
            low = lo;
            high = hi;
            base += below;
            inside = in;
            sample.clear();
            for (const auto& e : hashed) sample.push_back(e.second);
            std::sort(sample.begin(), sample.end(), TotalOrderLess{});
            std::tie(lo, hi) = detail::bracket(sample, r0 - below, r1 - below, in, low, high, stalled);
            continue;
        }
        // A single pivot value that the two ranks straddle: the other is its
        // nearest neighbour.
        if (lo == hi && r0 >= below && r0 < below + in) {
            return {kept.front(), detail::nearest_by_pass(source, hi, true)};
        }
        if (lo == hi && r1 >= below && r1 < below + in) {
            return {detail::nearest_by_pass(source, lo, false), kept.front()};
        }
        // The ranks left the bracket (an unlucky sample): keep the regions
        // that hold them and collect them whole on the next pass.
        const std::uint64_t above_start = below + in;
        const std::int64_t new_low = r0 < below ? low : (r0 < above_start ? lo : hi + 1);
        const std::uint64_t skipped = r0 < below ? 0 : (r0 < above_start ? below : above_start);
        const std::int64_t new_high = r1 < below ? lo - 1 : (r1 < above_start ? hi : high);
        const std::uint64_t end = r1 < below ? below : (r1 < above_start ? above_start : inside);
        low = new_low;
        high = new_high;
        base += skipped;
        inside = end - skipped;
        lo = low;
        hi = high;
    }
}

}  // namespace brimsel_core::order
