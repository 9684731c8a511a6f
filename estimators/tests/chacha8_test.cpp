#include <brimsel/util/chacha8.hpp>

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <brimsel_core/fault.hpp>

namespace {

using brimsel::util::ChaCha8Stream;
using brimsel::util::expand_seed;
using brimsel::util::substream;

constexpr ChaCha8Stream::Key kZeroKey{};

// Published ChaCha8 keystream, all-zero key and nonce, block 0, first 32 bytes
// (3e 00 ef 2f 89 5f 40 d6 ...), as little-endian words.
constexpr std::uint32_t kZeroKeyBlock0[8] = {0x2fef003e, 0xd6405f89, 0xe8b85b7f, 0xa1a5091f,
                                             0xc30e842c, 0x3b7f9ace, 0x88e11b18, 0x1e1a71ef};

std::vector<std::uint32_t> words(ChaCha8Stream g, std::size_t count) {
    std::vector<std::uint32_t> out(count);
    for (auto& w : out) w = g.next_word();
    return out;
}

TEST(ChaCha8, BlockMatchesPublishedVector) {
    const auto b = ChaCha8Stream::block(kZeroKey, 0, 0);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], kZeroKeyBlock0[i]) << "word " << i;
}

TEST(ChaCha8, StreamIsConsecutiveBlocksAcrossRefills) {
    ChaCha8Stream g(kZeroKey);
    const auto seen = words(g, 8 * 16);
    for (std::uint64_t blk = 0; blk < 8; ++blk) {
        const auto expected = ChaCha8Stream::block(kZeroKey, blk, 0);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(seen[blk * 16 + i], expected[i]);
    }
}

// The vectorised refill against the plain block function, over keys from the
// seed expansion and counters whose blocks carry into the high counter word
// or wrap around 2^64 within one refill.
TEST(ChaCha8, RefillBlocksMatchPlainBlocks) {
    const std::uint64_t counters[] = {
        0, 4, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x1234'5678'9ABC'DEF0ull, 0xFFFF'FFFF'FFFF'FFFEull};
    const std::uint64_t nonces[] = {0, 1, 0xFFFF'FFFF'0000'0001ull};
    const auto kernels = brimsel::util::detail::runnable_blocks_kernels();
    std::uint64_t z = 0x9E3779B97F4A7C15ull;
    for (int k = 0; k < 200; ++k) {
        z = z * 6364136223846793005ull + 1442695040888963407ull;
        std::array<std::uint32_t, 8> key{};
        ChaCha8Stream keyed = expand_seed(z);
        for (auto& w : key) w = keyed.next_word();
        for (const std::uint64_t counter : counters) {
            for (const std::uint64_t nonce : nonces) {
                for (const auto& [name, kernel] : kernels) {
                    std::uint32_t out[ChaCha8Stream::kBufferWords];
                    kernel(key, counter, nonce, out);
                    for (std::uint64_t b = 0; b < ChaCha8Stream::kBlocksPerRefill; ++b) {
                        const auto expected = ChaCha8Stream::block(key, counter + b, nonce);
                        for (std::size_t i = 0; i < 16; ++i)
                            ASSERT_EQ(out[16 * b + i], expected[i])
                                << name << " key " << k << " counter " << counter << " nonce " << nonce << " block "
                                << b << " word " << i;
                    }
                }
            }
        }
    }
}

TEST(ChaCha8, CounterUsesBothWordsAndNonceIsWords14And15) {
    // Counter 2^32 must carry into word 13 rather than wrap, unlike the
    // 32-bit-counter layout.
    EXPECT_NE(ChaCha8Stream::block(kZeroKey, std::uint64_t{1} << 32, 0), ChaCha8Stream::block(kZeroKey, 0, 0));
    EXPECT_NE(ChaCha8Stream::block(kZeroKey, 0, 1), ChaCha8Stream::block(kZeroKey, 0, 0));
    EXPECT_NE(ChaCha8Stream::block(kZeroKey, 0, 1), ChaCha8Stream::block(kZeroKey, 1, 0));
}

TEST(ChaCha8, DoubleWordTakesLowWordFirstAndStraddlesRefill) {
    ChaCha8Stream g(kZeroKey);
    EXPECT_EQ(g.next_double_word(), 0xd6405f89'2fef003eull);
    for (int i = 2; i < 63; ++i) g.next_word();
    const auto last_of_first = ChaCha8Stream::block(kZeroKey, 3, 0)[15];
    const auto fifth_block = ChaCha8Stream::block(kZeroKey, 4, 0);
    EXPECT_EQ(g.next_double_word(), (std::uint64_t{fifth_block[0]} << 32) | std::uint64_t{last_of_first});
    EXPECT_EQ(g.next_word(), fifth_block[1]);
}

// Expected values worked by hand from the first words of the zero-key stream.
struct DrawCase {
    const char* name;
    std::uint64_t bound;
    bool by_rejection;
    std::uint64_t expected;
    int words_consumed;
};

TEST(ChaCha8, DrawsOnKnownWords) {
    const std::vector<DrawCase> cases = {
        {"bound 1", 1, false, 0, 1},
        {"bound 10, no extra word", 10, false, 1, 1},
        // lo = 2^32 - w0 exceeds 2^32 - r = 1, so w1 is drawn and carries.
        {"bound 2^32-1, extra word carries", 0xFFFFFFFFull, false, 0x2fef003e, 2},
        {"bound 2^32 uses a double word", std::uint64_t{1} << 32, false, 0xd6405f89, 2},
        {"rejection bound 3", 3, true, 0, 1},
        {"rejection bound 2^32 uses a double word", std::uint64_t{1} << 32, true, 0xd6405f89, 2},
        // 64-bit bounds: lo exceeds 2^64 - r, so a second double word is drawn.
        {"bound 2^64-1, extra double word, no carry", 0xFFFF'FFFF'FFFF'FFFFull, false, 0xd6405f89'2fef003dull, 4},
        {"64-bit bound, extra double word carries", 0x1'd581'8a6b'd4deull, false, 0x1'88f0'594f'6b81ull, 4},
        // u = 2^31 - 1: the first four words fall below it and are drawn again.
        {"rejection bound 2^31+1 rejects four words", 0x8000'0001ull, true, 0x61874216, 5},
        {"64-bit rejection rejects the first double word", 0x85d4'689c'38aa'a9f1ull, true, 0x5480'dc76'd262'e316ull, 4},
    };
    for (const auto& c : cases) {
        ChaCha8Stream g(kZeroKey);
        const auto got = c.by_rejection ? g.draw_below_by_rejection(c.bound) : g.draw_below(c.bound);
        EXPECT_EQ(got, c.expected) << c.name;
        const auto all = words(ChaCha8Stream(kZeroKey), 8);
        EXPECT_EQ(g.next_word(), all[c.words_consumed]) << c.name;
    }
}

TEST(ChaCha8, DrawsStayBelowBound) {
    ChaCha8Stream g = substream(5, 9);
    for (std::uint64_t bound : {2ull, 7ull, 1000ull, 0xFFFFFFFFull, 0x1'0000'0001ull, 0xFFFF'FFFF'FFFF'FFFFull}) {
        for (int i = 0; i < 200; ++i) {
            EXPECT_LT(g.draw_below(bound), bound);
            EXPECT_LT(g.draw_below_by_rejection(bound), bound);
        }
    }
}

TEST(ChaCha8, ZeroBoundIsInternalFault) {
    ChaCha8Stream g(kZeroKey);
    EXPECT_THROW(g.draw_below(0), brimsel_core::InternalFault);
    EXPECT_THROW(g.draw_below_by_rejection(0), brimsel_core::InternalFault);
}

// Keys computed independently from the PCG32 expansion.
TEST(ChaCha8, ExpandSeedKnownKeys) {
    const ChaCha8Stream::Key key0 = {0xf973f2ec, 0x45cdb581, 0x7346f087, 0xad6cad06,
                                     0xe3a3d0d0, 0x67e71733, 0x72ea9bf2, 0xfe7d8ad7};
    const auto b0 = ChaCha8Stream::block(key0, 0, 0);
    EXPECT_EQ(words(expand_seed(0), 16), std::vector<std::uint32_t>(b0.begin(), b0.end()));

    // Seed 42, stream 7: z = 0x53ad348af3ddaf4b after the finaliser.
    const ChaCha8Stream::Key key42 = {0x99be20b5, 0x297cc71c, 0x53056f45, 0x3fb22bec,
                                      0x0bb029ac, 0x507db48c, 0x10e04ba9, 0xcda58048};
    const auto b42 = ChaCha8Stream::block(key42, 0, 0);
    EXPECT_EQ(words(substream(42, 7), 16), std::vector<std::uint32_t>(b42.begin(), b42.end()));
}

TEST(ChaCha8, SubstreamDerivation) {
    // Seed 0, stream 0 gives z = 0, which still expands to a non-zero key.
    EXPECT_EQ(words(substream(0, 0), 64), words(expand_seed(0), 64));
    EXPECT_NE(words(substream(0, 0), 64), words(ChaCha8Stream(kZeroKey), 64));
    // Seed 0, stream 1: the finaliser of the golden gamma is the first
    // SplitMix64 output for state 0.
    EXPECT_EQ(words(substream(0, 1), 64), words(expand_seed(0xE220A8397B1DCDAFull), 64));
}

TEST(ChaCha8, EqualSeedAndStreamGiveEqualDraws) {
    ChaCha8Stream a = substream(4200029933u, 17);
    ChaCha8Stream b = substream(4200029933u, 17);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(a.draw_below(1000 + i), b.draw_below(1000 + i));
    EXPECT_NE(words(substream(4200029933u, 17), 32), words(substream(4200029933u, 18), 32));
    EXPECT_NE(words(substream(4200029933u, 17), 32), words(substream(4200029934u, 17), 32));
}

}  // namespace
