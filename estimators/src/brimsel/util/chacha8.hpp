#pragma once
// Seeded random streams. Fitted results are reproducible from a seed, so the
// generator (ChaCha with 8 rounds, 64-bit block counter and 64-bit nonce), its
// key expansion and the integer draws are fixed word for word.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace brimsel::util {

class ChaCha8Stream {
public:
    using Key = std::array<std::uint32_t, 8>;
    using Block = std::array<std::uint32_t, 16>;

    // Counter 0, nonce 0, empty buffer: the first draw generates blocks 0 to 3.
    explicit ChaCha8Stream(const Key& key);

    std::uint32_t next_word() {
        if (index_ >= kBufferWords) refill();
        return buffer_[index_++];
    }
    // Two consecutive words, the first in the low half; a pair may straddle a refill.
    std::uint64_t next_double_word() {
        const std::uint64_t low = next_word();
        const std::uint64_t high = next_word();
        return low | (high << 32);
    }
    // The buffered words not yet handed out, for callers that take many at
    // once; skip(count) hands out the first `count` of them.
    std::span<const std::uint32_t> buffered() const { return {buffer_.data() + index_, kBufferWords - index_}; }
    void skip(std::size_t count) { index_ += count; }

    // Uniform in [0, bound) by a widening multiply and at most one extra draw
    // (bound >= 2^32 draws double words). A bound of 0 is an internal fault.
    std::uint64_t draw_below(std::uint64_t bound) {
        constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
        if (bound - 1 >= kTwo32 - 1) return draw_below_wide(bound);
        const std::uint64_t m = static_cast<std::uint64_t>(next_word()) * bound;
        std::uint64_t hi = m >> 32;
        const std::uint64_t lo = m & (kTwo32 - 1);
        if (lo > kTwo32 - bound) {
            const std::uint64_t t = (static_cast<std::uint64_t>(next_word()) * bound) >> 32;
            if (lo + t >= kTwo32) hi += 1;
        }
        return hi;
    }
    // Uniform in [0, bound) by rejection of the biased low part.
    std::uint64_t draw_below_by_rejection(std::uint64_t bound);

    static constexpr std::size_t kBlocksPerRefill = 4;
    static constexpr std::size_t kBufferWords = 16 * kBlocksPerRefill;

    // The 16 output words of one ChaCha8 block.
    static Block block(const Key& key, std::uint64_t counter, std::uint64_t nonce);
    // Blocks counter, counter + 1, … of one refill, their words in order: the
    // same words as block(), computed for all blocks at once in vector lanes.
    static void blocks(const Key& key, std::uint64_t counter, std::uint64_t nonce, std::uint32_t* out);

private:
    void refill();
    // Bounds of 0 (a fault) and of 2^32 or more.
    std::uint64_t draw_below_wide(std::uint64_t bound);

    Key key_;
    std::uint64_t counter_ = 0;
    std::uint64_t nonce_ = 0;
    std::array<std::uint32_t, kBufferWords> buffer_{};
    std::size_t index_ = kBufferWords;
};

namespace detail {

// The refill kernels, one per vector width; blocks() picks the widest the CPU
// runs. Declared for the tests, which check every kernel the CPU can run.
using BlocksKernel = void (*)(const ChaCha8Stream::Key&, std::uint64_t, std::uint64_t, std::uint32_t*);
struct NamedBlocksKernel {
    const char* name;
    BlocksKernel kernel;
};
// Widest first.
std::array<NamedBlocksKernel, 3> runnable_blocks_kernels();

}  // namespace detail

// Keys a generator from z by the PCG32 output function over eight steps of the
// 64-bit LCG; the state advances before each word, so z = 0 gives a usable key.
ChaCha8Stream expand_seed(std::uint64_t z);

// Stream `stream` of `seed`: the SplitMix64 finaliser of seed XOR stream * golden
// gamma, expanded. Each stream depends only on (seed, stream).
ChaCha8Stream substream(std::uint64_t seed, std::uint64_t stream);

}  // namespace brimsel::util
