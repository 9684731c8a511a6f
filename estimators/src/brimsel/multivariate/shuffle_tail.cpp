#include <brimsel/multivariate/shuffle_tail.hpp>

#include <algorithm>
#include <utility>

namespace brimsel::multivariate::mcd {

namespace {

constexpr std::uint64_t kWordRange = std::uint64_t{1} << 32;
// 2·3·…·12, the most positions (from the bound 2 on) one 32-bit draw can serve.
constexpr std::uint64_t kFirstChunkBound = 479001600;
constexpr std::uint32_t kFirstChunkPositions = 11;

}  // namespace

ShuffledParts shuffle_tail(std::span<std::uint64_t> list, util::ChaCha8Stream& generator,
                           std::uint64_t amount) {
    const std::uint64_t length = list.size();
    const std::uint64_t start = length - std::min(amount, length);
    if (length < kWordRange - 1) {
        // One draw below b·(b+1)·…·(b+c−1) yields the swap partners of c
        // consecutive positions as its mixed-radix digits.
        std::uint64_t chunk = 0;
        std::uint32_t remaining = start == 0 ? 1 : 0;
        for (std::uint64_t i = start; i < length; ++i) {
            const std::uint64_t bound = i + 1;
            if (remaining == 0) {
                std::uint64_t product = bound;
                std::uint32_t positions = 1;
                if (bound == 2) {
                    product = kFirstChunkBound;
                    positions = kFirstChunkPositions;
                } else {
                    while (product * (bound + positions) < kWordRange) {
                        product *= bound + positions;
                        ++positions;
                    }
                }
                chunk = generator.draw_below(product);
                remaining = positions - 1;
            } else {
                --remaining;
            }
            std::uint64_t j;
            if (remaining > 0) {
                // Both below 2^32: the narrower division is the cheaper one.
                const auto value = static_cast<std::uint32_t>(chunk);
                const auto radix = static_cast<std::uint32_t>(bound);
                j = value % radix;
                chunk = value / radix;
            } else {
                j = chunk;
            }
            std::swap(list[i], list[j]);
        }
    } else {
        for (std::uint64_t i = start; i < length; ++i)
            std::swap(list[i], list[generator.draw_below(i + 1)]);
    }
    return {list.subspan(start), list.first(start)};
}

}  // namespace brimsel::multivariate::mcd
