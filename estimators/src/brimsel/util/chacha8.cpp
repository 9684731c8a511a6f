#include <brimsel/util/chacha8.hpp>

#include <bit>

#include <brimsel_core/fault.hpp>

namespace brimsel::util {
namespace {

constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;

inline void quarter_round(ChaCha8Stream::Block& x, int a, int b, int c, int d) {
    x[a] += x[b]; x[d] ^= x[a]; x[d] = std::rotl(x[d], 16);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = std::rotl(x[b], 12);
    x[a] += x[b]; x[d] ^= x[a]; x[d] = std::rotl(x[d], 8);
    x[c] += x[d]; x[b] ^= x[c]; x[b] = std::rotl(x[b], 7);
}

// High and low halves of the 128-bit product a * b.
struct Wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

inline Wide widening_mul(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m)};
}

}  // namespace

ChaCha8Stream::ChaCha8Stream(const Key& key) : key_(key) {}

ChaCha8Stream::Block ChaCha8Stream::block(const Key& key, std::uint64_t counter,
                                          std::uint64_t nonce) {
    Block input{0x61707865u, 0x3320646Eu, 0x79622D32u, 0x6B206574u};
    for (std::size_t i = 0; i < 8; ++i) input[4 + i] = key[i];
    input[12] = static_cast<std::uint32_t>(counter);
    input[13] = static_cast<std::uint32_t>(counter >> 32);
    input[14] = static_cast<std::uint32_t>(nonce);
    input[15] = static_cast<std::uint32_t>(nonce >> 32);

    Block x = input;
    for (int round = 0; round < 4; ++round) {
        quarter_round(x, 0, 4, 8, 12);
        quarter_round(x, 1, 5, 9, 13);
        quarter_round(x, 2, 6, 10, 14);
        quarter_round(x, 3, 7, 11, 15);
        quarter_round(x, 0, 5, 10, 15);
        quarter_round(x, 1, 6, 11, 12);
        quarter_round(x, 2, 7, 8, 13);
        quarter_round(x, 3, 4, 9, 14);
    }
    for (std::size_t i = 0; i < 16; ++i) x[i] += input[i];
    return x;
}

void ChaCha8Stream::refill() {
    for (std::size_t b = 0; b < kBlocksPerRefill; ++b) {
        const Block words = block(key_, counter_ + b, nonce_);
        for (std::size_t i = 0; i < 16; ++i) buffer_[16 * b + i] = words[i];
    }
    counter_ += kBlocksPerRefill;
    index_ = 0;
}

std::uint32_t ChaCha8Stream::next_word() {
    if (index_ >= kBufferWords) refill();
    return buffer_[index_++];
}

std::uint64_t ChaCha8Stream::next_double_word() {
    const std::uint64_t low = next_word();
    const std::uint64_t high = next_word();
    return low | (high << 32);
}

std::uint64_t ChaCha8Stream::draw_below(std::uint64_t bound) {
    if (bound == 0) brimsel_core::fault("draw_below: bound must be at least 1");
    if (bound < kTwo32) {
        const std::uint64_t m = static_cast<std::uint64_t>(next_word()) * bound;
        std::uint64_t hi = m >> 32;
        const std::uint64_t lo = m & (kTwo32 - 1);
        if (lo > kTwo32 - bound) {
            const std::uint64_t t = (static_cast<std::uint64_t>(next_word()) * bound) >> 32;
            if (lo + t >= kTwo32) hi += 1;
        }
        return hi;
    }
    Wide m = widening_mul(next_double_word(), bound);
    if (m.lo > 0 - bound) {
        const std::uint64_t t = widening_mul(next_double_word(), bound).hi;
        if (m.lo + t < m.lo) m.hi += 1;
    }
    return m.hi;
}

std::uint64_t ChaCha8Stream::draw_below_by_rejection(std::uint64_t bound) {
    if (bound == 0) brimsel_core::fault("draw_below_by_rejection: bound must be at least 1");
    if (bound < kTwo32) {
        const std::uint64_t threshold = (kTwo32 - bound) % bound;
        for (;;) {
            const std::uint64_t m = static_cast<std::uint64_t>(next_word()) * bound;
            if ((m & (kTwo32 - 1)) >= threshold) return m >> 32;
        }
    }
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const Wide m = widening_mul(next_double_word(), bound);
        if (m.lo >= threshold) return m.hi;
    }
}

ChaCha8Stream expand_seed(std::uint64_t z) {
    constexpr std::uint64_t kMul = 6364136223846793005ull;
    constexpr std::uint64_t kInc = 11634580027462260723ull;
    ChaCha8Stream::Key key{};
    std::uint64_t s = z;
    for (auto& word : key) {
        s = s * kMul + kInc;
        const auto xorshifted = static_cast<std::uint32_t>(((s >> 18) ^ s) >> 27);
        word = std::rotr(xorshifted, static_cast<int>(s >> 59));
    }
    return ChaCha8Stream(key);
}

ChaCha8Stream substream(std::uint64_t seed, std::uint64_t stream) {
    std::uint64_t z = seed ^ (stream * 0x9E3779B97F4A7C15ull);
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return expand_seed(z);
}

}  // namespace brimsel::util
