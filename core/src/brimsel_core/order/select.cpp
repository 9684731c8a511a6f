#include <brimsel_core/order/select.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/order/unsigned_key.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

namespace {

using detail::from_unsigned_key;
using detail::unsigned_key;

// Below this many keys a comparison selection beats another counting pass.
constexpr std::size_t kSmall = 48;
constexpr int kMaxDigitBits = 10;

// Scratch kept per thread for the common sizes, so that the medians of the
// hot loops do not allocate; larger calls use a buffer of their own.
constexpr std::size_t kKeptScratch = std::size_t{1} << 16;

// Keys at rank k and, when k > 0, at rank k - 1.
struct RankedKeys {
    std::uint64_t kth;
    std::uint64_t previous;
};

// The keys at ranks k and k - 1 of keys[0, n), whose values lie in [lo, hi].
// Works in `keys`, which it reorders and overwrites. Each round counts the
// keys into equal-width ranges of [lo, hi], keeps only the range holding rank
// k and narrows [lo, hi] to it, so the width shrinks by 2^bits per round. The
// largest key dropped below the kept range is the candidate for rank k - 1.
RankedKeys select_key(std::uint64_t* keys, std::size_t n, std::size_t k, std::uint64_t lo, std::uint64_t hi) {
    constexpr std::size_t kRanges = std::size_t{1} << kMaxDigitBits;
    // Four interleaved counts, so that runs of keys in one range do not wait
    // on each other's increments.
    std::array<std::array<std::size_t, kRanges>, 4> count;
    std::uint64_t dropped_max = 0;
    for (;;) {
        if (lo == hi) return {lo, k > 0 ? lo : dropped_max};
        if (n <= kSmall) {
            std::nth_element(keys, keys + k, keys + n);
            return {keys[k], k > 0 ? *std::max_element(keys, keys + k) : dropped_max};
        }
        const int bits = std::clamp(static_cast<int>(std::bit_width(n)) - 2, 4, kMaxDigitBits);
        const int shift = std::max(0, static_cast<int>(std::bit_width(hi - lo)) - bits);
        const std::size_t ranges = static_cast<std::size_t>((hi - lo) >> shift) + 1;
        for (auto& c : count) std::fill_n(c.begin(), ranges, std::size_t{0});
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            ++count[0][(keys[i] - lo) >> shift];
            ++count[1][(keys[i + 1] - lo) >> shift];
            ++count[2][(keys[i + 2] - lo) >> shift];
            ++count[3][(keys[i + 3] - lo) >> shift];
        }
        for (; i < n; ++i) ++count[0][(keys[i] - lo) >> shift];
        std::size_t b = 0;
        std::size_t lower = 0;
        for (;; ++b) {
            const std::size_t in = count[0][b] + count[1][b] + count[2][b] + count[3][b];
            if (k < in) break;
            k -= in;
            lower += in;
        }
        const std::uint64_t from = lo + (static_cast<std::uint64_t>(b) << shift);
        std::size_t m = 0;
        std::uint64_t below_max = 0;
        for (i = 0; i < n; ++i) {
            const std::uint64_t key = keys[i];
            keys[m] = key;
            m += ((key - lo) >> shift) == b ? 1 : 0;
            below_max = key < from && key > below_max ? key : below_max;
        }
        if (lower > 0) dropped_max = below_max;
        n = m;
        // The last range may reach past hi (and past the largest key).
        hi = from + std::min(hi - from, (std::uint64_t{1} << shift) - 1);
        lo = from;
    }
}

// Scratch of n keys, kept per thread up to a size.
std::uint64_t* scratch_for(std::size_t n, std::vector<std::uint64_t>& own) {
    thread_local std::vector<std::uint64_t> kept;
    std::vector<std::uint64_t>& scratch = n <= kKeptScratch ? kept : own;
    if (scratch.size() < n) scratch.resize(n);
    return scratch.data();
}

// The keys of `values` into `keys`; returns their range.
std::pair<std::uint64_t, std::uint64_t> load_keys(std::span<const double> values, std::uint64_t* keys) {
    std::uint64_t lo = ~std::uint64_t{0};
    std::uint64_t hi = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint64_t key = unsigned_key(values[i]);
        keys[i] = key;
        lo = std::min(lo, key);
        hi = std::max(hi, key);
    }
    return {lo, hi};
}

}  // namespace

double select_kth(std::span<double> values, std::size_t k) {
    const std::size_t n = values.size();
    if (k >= n) fault("order statistic beyond the end of the sequence: index out of range");
    std::vector<std::uint64_t> own;
    std::uint64_t* work = scratch_for(n, own);
    const auto [lo, hi] = load_keys(values, work);
    const std::uint64_t kth = select_key(work, n, k, lo, hi).kth;

    // Partition around the selected key: smaller ones from the front, larger
    // ones from the back. Each element is written to both cursors' slots and
    // only the matching cursor moves; a slot written in vain lies in the run
    // of keys equal to kth, which is filled last.
    std::size_t below = 0;
    std::size_t above = n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = unsigned_key(values[i]);
        work[below] = key;
        below += key < kth ? 1 : 0;
        work[above - 1] = key;
        above -= key > kth ? 1 : 0;
    }
    std::fill(work + below, work + above, kth);
    for (std::size_t i = 0; i < n; ++i) values[i] = from_unsigned_key(work[i]);
    return from_unsigned_key(kth);
}

std::array<double, 2> select_adjacent(std::span<const double> values, std::size_t k, bool with_previous) {
    const std::size_t n = values.size();
    if (k >= n || (with_previous && k == 0))
        fault("order statistic beyond the end of the sequence: index out of range");
    std::vector<std::uint64_t> own;
    std::uint64_t* work = scratch_for(n, own);
    const auto [lo, hi] = load_keys(values, work);
    const RankedKeys ranked = select_key(work, n, k, lo, hi);
    return {from_unsigned_key(with_previous ? ranked.previous : ranked.kth), from_unsigned_key(ranked.kth)};
}

double min_by_total_order(std::span<const double> values) {
    return *std::min_element(values.begin(), values.end(), TotalOrderLess{});
}

double max_by_total_order(std::span<const double> values) {
    return *std::max_element(values.begin(), values.end(), TotalOrderLess{});
}

}  // namespace brimsel_core::order
