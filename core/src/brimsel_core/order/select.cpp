#include <brimsel_core/order/select.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

namespace {

// Unsigned keys whose integer order is the totalOrder; the map is one to one,
// so the selected key gives back the selected element's exact bits.
std::uint64_t unsigned_key(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return bits ^ ((0 - (bits >> 63)) | 0x8000'0000'0000'0000ull);
}

double from_unsigned_key(std::uint64_t key) {
    const std::uint64_t bits = (key >> 63) != 0 ? key ^ 0x8000'0000'0000'0000ull : ~key;
    return std::bit_cast<double>(bits);
}

// Below this many keys a comparison selection beats another counting pass.
constexpr std::size_t kSmall = 48;
constexpr int kMaxDigitBits = 10;

// Scratch kept per thread for the common sizes, so that the medians of the
// hot loops do not allocate; larger calls use a buffer of their own.
constexpr std::size_t kKeptScratch = std::size_t{1} << 16;

// The key at rank k of keys[0, n), whose values lie in [lo, hi]. Works in
// `keys`, which it reorders and overwrites. Each round counts the keys into
// equal-width ranges of [lo, hi], keeps only the range holding rank k and
// narrows [lo, hi] to it, so the width shrinks by 2^bits per round.
std::uint64_t select_key(std::uint64_t* keys, std::size_t n, std::size_t k, std::uint64_t lo, std::uint64_t hi) {
    std::array<std::size_t, (std::size_t{1} << kMaxDigitBits) + 1> count;
    for (;;) {
        if (lo == hi) return lo;
        if (n <= kSmall) {
            std::nth_element(keys, keys + k, keys + n);
            return keys[k];
        }
        const int bits = std::clamp(static_cast<int>(std::bit_width(n)) - 2, 4, kMaxDigitBits);
        const int shift = std::max(0, static_cast<int>(std::bit_width(hi - lo)) - bits);
        const std::size_t ranges = static_cast<std::size_t>((hi - lo) >> shift) + 1;
        std::fill_n(count.begin(), ranges, std::size_t{0});
        for (std::size_t i = 0; i < n; ++i) ++count[(keys[i] - lo) >> shift];
        std::size_t b = 0;
        while (k >= count[b]) k -= count[b++];
        std::size_t m = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t key = keys[i];
            keys[m] = key;
            m += ((key - lo) >> shift) == b ? 1 : 0;
        }
        n = m;
        const std::uint64_t from = lo + (static_cast<std::uint64_t>(b) << shift);
        // The last range may reach past hi (and past the largest key).
        hi = from + std::min(hi - from, (std::uint64_t{1} << shift) - 1);
        lo = from;
    }
}

// Scratch of 2n keys, kept per thread up to a size.
std::uint64_t* scratch_for(std::size_t n, std::vector<std::uint64_t>& own) {
    thread_local std::vector<std::uint64_t> kept;
    std::vector<std::uint64_t>& scratch = n <= kKeptScratch ? kept : own;
    if (scratch.size() < 2 * n) scratch.resize(2 * n);
    return scratch.data();
}

// The keys of `values` into both `keys` and `work`; returns their range.
std::pair<std::uint64_t, std::uint64_t> load_keys(std::span<const double> values, std::uint64_t* keys,
                                                  std::uint64_t* work) {
    std::uint64_t lo = ~std::uint64_t{0};
    std::uint64_t hi = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint64_t key = unsigned_key(values[i]);
        keys[i] = key;
        work[i] = key;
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
    std::uint64_t* keys = scratch_for(n, own);
    std::uint64_t* work = keys + n;
    const auto [lo, hi] = load_keys(values, keys, work);
    const std::uint64_t kth = select_key(work, n, k, lo, hi);

    // Partition around the selected key: smaller ones from the front, larger
    // ones from the back. Each element is written to both cursors' slots and
    // only the matching cursor moves; a slot written in vain lies in the run
    // of keys equal to kth, which is filled last.
    std::size_t below = 0;
    std::size_t above = n;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keys[i];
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
    std::uint64_t* keys = scratch_for(n, own);
    std::uint64_t* work = keys + n;
    const auto [lo, hi] = load_keys(values, keys, work);
    const std::uint64_t kth = select_key(work, n, k, lo, hi);
    if (!with_previous) return {from_unsigned_key(kth), from_unsigned_key(kth)};
    // Rank k - 1 holds the largest smaller key, or kth itself when fewer
    // than k keys are smaller.
    std::size_t smaller = 0;
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = keys[i];
        const bool less = key < kth;
        smaller += less ? 1 : 0;
        previous = less && key > previous ? key : previous;
    }
    return {from_unsigned_key(smaller < k ? kth : previous), from_unsigned_key(kth)};
}

double min_by_total_order(std::span<const double> values) {
    return *std::min_element(values.begin(), values.end(), TotalOrderLess{});
}

double max_by_total_order(std::span<const double> values) {
    return *std::max_element(values.begin(), values.end(), TotalOrderLess{});
}

}  // namespace brimsel_core::order
