#pragma once
// Definition of for_each_shuffle_swap; included by shuffle_tail.hpp only.

#include <algorithm>
#include <cstdint>

#include <brimsel/multivariate/shuffle_tail.hpp>

namespace brimsel::multivariate::mcd {

namespace shuffle_detail {

inline constexpr std::uint64_t kWordRange = std::uint64_t{1} << 32;
// 2·3·…·12, the most positions (from the bound 2 on) one 32-bit draw can serve.
inline constexpr std::uint64_t kFirstChunkBound = 479001600;
inline constexpr std::uint32_t kFirstChunkPositions = 11;

// value / divisor and value % divisor for 32-bit operands by multiplication
// with ⌊2^64 / divisor⌋ + 1 (exact for every 32-bit value; Lemire, Kaser and
// Kurz 2019): cheaper than a division on the chunk's dependency chain.
struct Divisor {
    std::uint64_t inverse;
    std::uint32_t value;

    explicit Divisor(std::uint32_t divisor) noexcept : inverse(~std::uint64_t{0} / divisor + 1), value(divisor) {}
    std::uint32_t quotient(std::uint32_t n) const noexcept {
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(inverse) * n) >> 64);
    }
    std::uint32_t remainder(std::uint32_t n) const noexcept {
        const std::uint64_t low = inverse * n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * value) >> 64);
    }
};

// The draw that starts at the position with radix `first`: its bound
// first·(first+1)·…·(first+c−1) and the c positions it serves.
struct Chunk {
    std::uint64_t bound;
    std::uint32_t positions;
};

inline Chunk chunk_from(std::uint64_t first) {
    if (first == 2) return {kFirstChunkBound, kFirstChunkPositions};
    Chunk chunk{first, 1};
    while (chunk.bound * (first + chunk.positions) < kWordRange) {
        chunk.bound *= first + chunk.positions;
        ++chunk.positions;
    }
    return chunk;
}

}  // namespace shuffle_detail

template <class Swap>
void for_each_shuffle_swap(std::uint64_t length, util::ChaCha8Stream& generator, std::uint64_t amount, Swap&& swap) {
    using namespace shuffle_detail;
    const std::uint64_t start = length - std::min(amount, length);
    if (length >= kWordRange - 1) {
        for (std::uint64_t i = start; i < length; ++i) swap(i, generator.draw_below(i + 1));
        return;
    }
    // One draw below b·(b+1)·…·(b+c−1) yields the swap partners of c
    // consecutive positions as its mixed-radix digits.
    std::uint32_t chunk = 0;
    std::uint32_t remaining = start == 0 ? 1 : 0;
    for (std::uint64_t i = start; i < length; ++i) {
        const std::uint64_t bound = i + 1;
        if (remaining == 0) {
            const Chunk layout = chunk_from(bound);
            chunk = static_cast<std::uint32_t>(generator.draw_below(layout.bound));
            remaining = layout.positions - 1;
        } else {
            --remaining;
        }
        std::uint64_t j = chunk;
        if (remaining > 0) {
            const Divisor radix(static_cast<std::uint32_t>(bound));
            j = radix.remainder(chunk);
            chunk = radix.quotient(chunk);
        }
        swap(i, j);
    }
}

}  // namespace brimsel::multivariate::mcd
