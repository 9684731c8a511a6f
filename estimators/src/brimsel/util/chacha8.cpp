/*
 * Produces the ChaCha8 keystream words behind the seeded draws. block() computes one block with
 * scalar code, while blocks() fills a whole four-block refill through a vector kernel chosen on
 * its first call by probing the CPU. refill() moves the stream's counter on by four blocks each
 * time, and next_word() reads the buffer it fills. The draw routines turn words into integers
 * below a bound with widening multiplies, using one extra word or rejection to correct the bias.
 * expand_seed and substream build a key from a seed and a stream number; each new stream starts at
 * counter 0 and nonce 0.
 */
#include <brimsel/util/chacha8.hpp>

#include <bit>
#include <cstring>
#include <utility>

#include <brimsel_core/fault.hpp>

namespace brimsel::util {
namespace {

constexpr std::uint64_t kTwo32 = std::uint64_t{1} << 32;
constexpr std::uint32_t kConstants[4] = {0x61707865u, 0x3320646Eu, 0x79622D32u, 0x6B206574u};

// Applies the fixed add, xor and rotate order to four words of one scalar block; block() passes
// column and then diagonal index sets.
inline void quarter_round(ChaCha8Stream::Block& x, int a, int b, int c, int d) {
    x[a] += x[b];
    x[d] ^= x[a];
    x[d] = std::rotl(x[d], 16);
    x[c] += x[d];
    x[b] ^= x[c];
    x[b] = std::rotl(x[b], 12);
    x[a] += x[b];
    x[d] ^= x[a];
    x[d] = std::rotl(x[d], 8);
    x[c] += x[d];
    x[b] ^= x[c];
    x[b] = std::rotl(x[b], 7);
}

// High and low halves of the 128-bit product a * b.
struct Wide {
    std::uint64_t hi;
    std::uint64_t lo;
};

inline Wide widening_mul(std::uint64_t a, std::uint64_t b) {
    // The product of two 64-bit values always fits in 128 bits, so both halves are exact.
    const unsigned __int128 m = static_cast<unsigned __int128>(a) * b;
    return {static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m)};
}

// The blocks of a refill side by side: vector r holds row r (words 4r … 4r+3)
// of every block, four lanes per block. A column round is then one quarter
// round on the four row vectors; a diagonal round rotates rows 1 to 3 within
// each block's lanes first and back afterwards.
template <std::size_t Bytes>
struct Lanes {
    typedef std::uint32_t Vector __attribute__((vector_size(Bytes)));
    static constexpr std::size_t kCount = Bytes / 4;
    static constexpr std::size_t kBlocks = kCount / 4;  // blocks per vector
    // For example, 16 bytes give four lanes, one block per vector and four groups, while 64 bytes
    // give sixteen lanes, four blocks per vector and one group.
    static constexpr std::size_t kGroups = ChaCha8Stream::kBlocksPerRefill / kBlocks;
};

// In place: vectors are not passed by value, which would tie the helpers to
// one vector calling convention.
template <int Shift, class V>
[[gnu::always_inline]] inline void rotate_left(V& v) {
    // Shift is 16, 12, 8 or 7 here, so neither shift amount reaches 32.
    v = (v << Shift) | (v >> (32 - Shift));
}

// Each block's row rotated left by Step words.
template <int Step, class V, std::size_t... I>
[[gnu::always_inline]] inline void rotate_row(V& v, std::index_sequence<I...>) {
    v = __builtin_shufflevector(v, v, ((I & ~std::size_t{3}) | ((I + Step) & 3))...);
}

template <class L>
[[gnu::always_inline]] inline void quarter_rounds(typename L::Vector (&x)[4][L::kGroups]) {
    for (std::size_t g = 0; g < L::kGroups; ++g) {
        x[0][g] += x[1][g];
        x[3][g] ^= x[0][g];
        rotate_left<16>(x[3][g]);
        x[2][g] += x[3][g];
        x[1][g] ^= x[2][g];
        rotate_left<12>(x[1][g]);
        x[0][g] += x[1][g];
        x[3][g] ^= x[0][g];
        rotate_left<8>(x[3][g]);
        x[2][g] += x[3][g];
        x[1][g] ^= x[2][g];
        rotate_left<7>(x[1][g]);
    }
}

template <class L, int B, int C, int D>
[[gnu::always_inline]] inline void rotate_rows(typename L::Vector (&x)[4][L::kGroups]) {
    constexpr auto lanes = std::make_index_sequence<L::kCount>();
    for (std::size_t g = 0; g < L::kGroups; ++g) {
        rotate_row<B>(x[1][g], lanes);
        rotate_row<C>(x[2][g], lanes);
        rotate_row<D>(x[3][g], lanes);
    }
}

template <class L>
[[gnu::always_inline]] inline void lane_blocks(const ChaCha8Stream::Key& key, std::uint64_t counter,
                                               std::uint64_t nonce, std::uint32_t* out) {
    using V = typename L::Vector;
    V input[4][L::kGroups];
    for (std::size_t g = 0; g < L::kGroups; ++g) {
        for (std::size_t lane = 0; lane < L::kCount; ++lane) {
            const std::size_t i = lane & 3;
            // lane / 4 picks the block within the vector and g * kBlocks picks the group; with
            // 32-byte vectors, g = 1 and lane 5 give counter + 3. The 64-bit sum carries into the
            // high word just as block() splits it.
            const std::uint64_t block_counter = counter + g * L::kBlocks + lane / 4;
            const std::uint32_t last[4] = {static_cast<std::uint32_t>(block_counter),
                                           static_cast<std::uint32_t>(block_counter >> 32),
                                           static_cast<std::uint32_t>(nonce), static_cast<std::uint32_t>(nonce >> 32)};
            input[0][g][lane] = kConstants[i];
            input[1][g][lane] = key[i];
            input[2][g][lane] = key[4 + i];
            input[3][g][lane] = last[i];
        }
    }
    V x[4][L::kGroups];
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t g = 0; g < L::kGroups; ++g) x[r][g] = input[r][g];
    // Each pass is one column round and one diagonal round, so four passes make the eight rounds.
    // The rotations by 3, 2 and 1 undo those by 1, 2 and 3 because each pair sums to 4.
    for (int round = 0; round < 4; ++round) {
        quarter_rounds<L>(x);
        rotate_rows<L, 1, 2, 3>(x);
        quarter_rounds<L>(x);
        rotate_rows<L, 3, 2, 1>(x);
    }
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t g = 0; g < L::kGroups; ++g) {
            // Adds the input back in, as block() does after its rounds.
            const V words = x[r][g] + input[r][g];
            for (std::size_t b = 0; b < L::kBlocks; ++b)
                std::memcpy(out + 16 * (g * L::kBlocks + b) + 4 * r, reinterpret_cast<const char*>(&words) + 16 * b,
                            16);
        }
    }
}

void blocks_baseline(const ChaCha8Stream::Key& key, std::uint64_t counter, std::uint64_t nonce, std::uint32_t* out) {
    lane_blocks<Lanes<16>>(key, counter, nonce, out);
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute allows AVX2 instructions in this function only, so it must be called only
// after the probe below reports AVX2.
__attribute__((target("avx2"))) void blocks_avx2(const ChaCha8Stream::Key& key, std::uint64_t counter,
                                                 std::uint64_t nonce, std::uint32_t* out) {
    lane_blocks<Lanes<32>>(key, counter, nonce, out);
}

__attribute__((target("avx512f"))) void blocks_avx512(const ChaCha8Stream::Key& key, std::uint64_t counter,
                                                      std::uint64_t nonce, std::uint32_t* out) {
    lane_blocks<Lanes<64>>(key, counter, nonce, out);
}

// The probes also check that the system saves the wide registers.
std::array<detail::NamedBlocksKernel, 3> blocks_kernels() {
    __builtin_cpu_init();
    const detail::NamedBlocksKernel baseline{"baseline", blocks_baseline};
    const detail::NamedBlocksKernel avx2{"avx2", blocks_avx2};
    const detail::NamedBlocksKernel avx512{"avx512f", blocks_avx512};
    const bool has_avx2 = __builtin_cpu_supports("avx2") != 0;
    const bool has_avx512 = __builtin_cpu_supports("avx512f") != 0;
    // Entry 0 is the widest runnable kernel, entry 1 the AVX2 one if it runs, and entry 2 is
    // always the baseline.
    return {has_avx512 ? avx512 : has_avx2 ? avx2 : baseline, has_avx2 ? avx2 : baseline, baseline};
}
#else
std::array<detail::NamedBlocksKernel, 3> blocks_kernels() {
    const detail::NamedBlocksKernel baseline{"baseline", blocks_baseline};
    return {baseline, baseline, baseline};
}
#endif

}  // namespace

ChaCha8Stream::ChaCha8Stream(const Key& key) : key_(key) {}

ChaCha8Stream::Block ChaCha8Stream::block(const Key& key, std::uint64_t counter, std::uint64_t nonce) {
    Block input{kConstants[0], kConstants[1], kConstants[2], kConstants[3]};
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

void ChaCha8Stream::blocks(const Key& key, std::uint64_t counter, std::uint64_t nonce, std::uint32_t* out) {
    // The function-local static is initialised once, so the probe runs only on the first call.
    static const detail::BlocksKernel kernel = blocks_kernels()[0].kernel;
    kernel(key, counter, nonce, out);
}

void ChaCha8Stream::refill() {
    // Writes kBufferWords words, four blocks from counter_ on. Moving the counter on by four makes
    // the next refill continue the sequence, and resetting index_ makes next_word() read from the
    // start.
    blocks(key_, counter_, nonce_, buffer_.data());
    counter_ += kBlocksPerRefill;
    index_ = 0;
}

std::uint64_t ChaCha8Stream::draw_below_wide(std::uint64_t bound) {
    if (bound == 0) brimsel_core::fault("draw_below: bound must be at least 1");
    // The high half is floor(word * bound / 2^64). A carry from the discarded fraction is possible
    // only when lo exceeds 2^64 - bound, which is what 0 - bound gives in unsigned arithmetic.
    Wide m = widening_mul(next_double_word(), bound);
    if (m.lo > 0 - bound) {
        const std::uint64_t t = widening_mul(next_double_word(), bound).hi;
        // The sum wraps exactly when it carries out of 64 bits, and that carry is added to the
        // result.
        if (m.lo + t < m.lo) m.hi += 1;
    }
    return m.hi;
}

std::uint64_t ChaCha8Stream::draw_below_by_rejection(std::uint64_t bound) {
    if (bound == 0) brimsel_core::fault("draw_below_by_rejection: bound must be at least 1");
    if (bound < kTwo32) {
        // The count of low parts to reject is 2^32 mod bound; for bound 3 it is 1, so only a low
        // part of 0 is retried.
        const std::uint64_t threshold = (kTwo32 - bound) % bound;
        for (;;) {
            const std::uint64_t m = static_cast<std::uint64_t>(next_word()) * bound;
            if ((m & (kTwo32 - 1)) >= threshold) return m >> 32;
        }
    }
    // The same rule at 64 bits: 0 - bound is 2^64 - bound, and the threshold is 2^64 mod bound.
    const std::uint64_t threshold = (0 - bound) % bound;
    for (;;) {
        const Wide m = widening_mul(next_double_word(), bound);
        if (m.lo >= threshold) return m.hi;
    }
}

std::array<detail::NamedBlocksKernel, 3> detail::runnable_blocks_kernels() { return blocks_kernels(); }

ChaCha8Stream expand_seed(std::uint64_t z) {
    constexpr std::uint64_t kMul = 6364136223846793005ull;
    constexpr std::uint64_t kInc = 11634580027462260723ull;
    ChaCha8Stream::Key key{};
    std::uint64_t s = z;
    for (auto& word : key) {
        s = s * kMul + kInc;
        // The top five bits of s choose a rotation between 0 and 31.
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
