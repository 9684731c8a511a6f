/*
 * Sorts doubles ascending by totalOrder. Short spans use std::sort with TotalOrderLess. Longer
 * ones are mapped to unsigned keys, put through a least-significant-digit radix sort and mapped
 * back, which restores each value's exact bits.
 */
#include <brimsel_core/order/sort.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include <brimsel_core/order/unsigned_key.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

namespace {

using detail::from_unsigned_key;
using detail::unsigned_key;

constexpr int kDigitBits = 11;
// This gives six passes of 11 bits, and the last pass reads only bits 55 to 63.
constexpr int kPasses = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
constexpr std::size_t kRadixFrom = 2048;

}  // namespace

void sort_by_total_order(std::span<double> values) {
    const std::size_t n = values.size();
    if (n < kRadixFrom) {
        std::sort(values.begin(), values.end(), TotalOrderLess{});
        return;
    }
    std::vector<std::uint64_t> keys(n);
    std::vector<std::uint64_t> spare(n);
    std::vector<std::array<std::size_t, kBuckets>> counts(kPasses);
    for (auto& c : counts) c.fill(0);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t key = unsigned_key(values[i]);
        keys[i] = key;
        // Counts for every pass come from this single read, because a digit's counts do not depend
        // on the order of the keys.
        for (int p = 0; p < kPasses; ++p) ++counts[p][(key >> (p * kDigitBits)) & (kBuckets - 1)];
    }
    for (int p = 0; p < kPasses; ++p) {
        auto& count = counts[p];
        // A digit that all keys share leaves the order as it is.
        if (std::find(count.begin(), count.end(), n) != count.end()) continue;
        std::size_t start = 0;
        // Turns the counts into start offsets in place, so counts 3, 0, 2 become 0, 3, 3.
        for (std::size_t& c : count) {
            const std::size_t size = c;
            c = start;
            start += size;
        }
        const int shift = p * kDigitBits;
        // The forward scan keeps keys with equal digits in their previous order, which is how the
        // lower digits' passes survive.
        for (const std::uint64_t key : keys) spare[count[(key >> shift) & (kBuckets - 1)]++] = key;
        keys.swap(spare);
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = from_unsigned_key(keys[i]);
}

}  // namespace brimsel_core::order
