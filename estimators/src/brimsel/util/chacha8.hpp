#pragma once
// Seeded random streams. Fitted results are reproducible from a seed, so the
// generator (ChaCha with 8 rounds, 64-bit block counter and 64-bit nonce), its
// key expansion and the integer draws are fixed word for word.

#include <array>
#include <cstdint>

namespace brimsel::util {

class ChaCha8Stream {
public:
    using Key = std::array<std::uint32_t, 8>;
    using Block = std::array<std::uint32_t, 16>;

    // Counter 0, nonce 0, empty buffer: the first draw generates blocks 0 to 3.
    explicit ChaCha8Stream(const Key& key);

    std::uint32_t next_word();
    // Two consecutive words, the first in the low half; a pair may straddle a refill.
    std::uint64_t next_double_word();
    // Uniform in [0, bound) by a widening multiply and at most one extra draw
    // (bound >= 2^32 draws double words). A bound of 0 is an internal fault.
    std::uint64_t draw_below(std::uint64_t bound);
    // Uniform in [0, bound) by rejection of the biased low part.
    std::uint64_t draw_below_by_rejection(std::uint64_t bound);

    // The 16 output words of one ChaCha8 block.
    static Block block(const Key& key, std::uint64_t counter, std::uint64_t nonce);

private:
    static constexpr std::size_t kBlocksPerRefill = 4;
    static constexpr std::size_t kBufferWords = 16 * kBlocksPerRefill;

    void refill();

    Key key_;
    std::uint64_t counter_ = 0;
    std::uint64_t nonce_ = 0;
    std::array<std::uint32_t, kBufferWords> buffer_{};
    std::size_t index_ = kBufferWords;
};

// Keys a generator from z by the PCG32 output function over eight steps of the
// 64-bit LCG; the state advances before each word, so z = 0 gives a usable key.
ChaCha8Stream expand_seed(std::uint64_t z);

// Stream `stream` of `seed`: the SplitMix64 finaliser of seed XOR stream * golden
// gamma, expanded. Each stream depends only on (seed, stream).
ChaCha8Stream substream(std::uint64_t seed, std::uint64_t stream);

}  // namespace brimsel::util
