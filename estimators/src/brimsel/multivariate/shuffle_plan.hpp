#pragma once
// The chunk layout of a full shuffle_tail, worked out once per list length:
// which positions each 32-bit draw serves, its bound, and the reciprocals of
// the positions' radices. Every start of a fit shuffles the same length, so
// the layout and its divisions move out of the starts.

#include <cstdint>
#include <vector>

#include <brimsel/multivariate/shuffle_tail.hpp>
#include <brimsel/util/chacha8.hpp>

namespace brimsel::multivariate::mcd {

class ShufflePlan {
public:
    explicit ShufflePlan(std::uint64_t length);

    // The swaps of shuffle_tail(list of the plan's length, generator, length),
    // in order, handed to swap(i, j) with j ≤ i: the same draws and swaps.
    template <class Swap>
    void for_each_swap(util::ChaCha8Stream& generator, Swap&& swap) const;

    // for_each_swap for two generators at once, their draws interleaved so
    // that the two independent chains of draws and digits overlap.
    template <class SwapA, class SwapB>
    void for_each_swap_pair(util::ChaCha8Stream& a, util::ChaCha8Stream& b, SwapA&& swap_a,
                            SwapB&& swap_b) const;

private:
    struct Chunk {
        std::uint32_t bound;
        std::uint32_t positions;
    };

    std::uint64_t length_;
    std::vector<Chunk> chunks_;
    // ⌊2^64 / (i + 1)⌋ + 1 for position i: the quotient of a 32-bit value by
    // i + 1 is the high word of its product with this.
    std::vector<std::uint64_t> inverses_;
};

template <class Swap>
void ShufflePlan::for_each_swap(util::ChaCha8Stream& generator, Swap&& swap) const {
    if (length_ >= shuffle_detail::kWordRange - 1) {
        for_each_shuffle_swap(length_, generator, length_, swap);
        return;
    }
    if (length_ == 0) return;
    swap(std::uint64_t{0}, std::uint64_t{0});
    // A chunk's digits: value mod (i + 1) for each position but its last,
    // which takes what remains. The last chunk may be cut by the end of the
    // list; its last position there still takes a digit.
    std::uint64_t i = 1;
    const auto digit = [&](std::uint32_t& value) {
        const auto quotient = static_cast<std::uint32_t>(
            (static_cast<unsigned __int128>(inverses_[i]) * value) >> 64);
        swap(i, std::uint64_t{value - quotient * static_cast<std::uint32_t>(i + 1)});
        value = quotient;
        ++i;
    };
    const std::size_t whole = chunks_.empty() ? 0 : chunks_.size() - 1;
    for (std::size_t c = 0; c < whole; ++c) {
        auto value = static_cast<std::uint32_t>(generator.draw_below(chunks_[c].bound));
        for (std::uint32_t k = 1; k < chunks_[c].positions; ++k) digit(value);
        swap(i, std::uint64_t{value});
        ++i;
    }
    if (whole == chunks_.size()) return;
    const Chunk& last = chunks_.back();
    auto value = static_cast<std::uint32_t>(generator.draw_below(last.bound));
    for (std::uint32_t k = 1; k < last.positions && i < length_; ++k) digit(value);
    if (i < length_) swap(i, std::uint64_t{value});
}

template <class SwapA, class SwapB>
void ShufflePlan::for_each_swap_pair(util::ChaCha8Stream& a, util::ChaCha8Stream& b,
                                     SwapA&& swap_a, SwapB&& swap_b) const {
    if (length_ >= shuffle_detail::kWordRange - 1 || length_ < 2) {
        for_each_swap(a, swap_a);
        for_each_swap(b, swap_b);
        return;
    }
    swap_a(std::uint64_t{0}, std::uint64_t{0});
    swap_b(std::uint64_t{0}, std::uint64_t{0});
    std::uint64_t i = 1;
    const auto digits = [&](std::uint32_t& value_a, std::uint32_t& value_b) {
        const unsigned __int128 inverse = inverses_[i];
        const auto radix = static_cast<std::uint32_t>(i + 1);
        const auto quotient_a = static_cast<std::uint32_t>((inverse * value_a) >> 64);
        const auto quotient_b = static_cast<std::uint32_t>((inverse * value_b) >> 64);
        swap_a(i, std::uint64_t{value_a - quotient_a * radix});
        swap_b(i, std::uint64_t{value_b - quotient_b * radix});
        value_a = quotient_a;
        value_b = quotient_b;
        ++i;
    };
    const std::size_t whole = chunks_.size() - 1;
    for (std::size_t c = 0; c < whole; ++c) {
        auto value_a = static_cast<std::uint32_t>(a.draw_below(chunks_[c].bound));
        auto value_b = static_cast<std::uint32_t>(b.draw_below(chunks_[c].bound));
        for (std::uint32_t k = 1; k < chunks_[c].positions; ++k) digits(value_a, value_b);
        swap_a(i, std::uint64_t{value_a});
        swap_b(i, std::uint64_t{value_b});
        ++i;
    }
    const Chunk& last = chunks_.back();
    auto value_a = static_cast<std::uint32_t>(a.draw_below(last.bound));
    auto value_b = static_cast<std::uint32_t>(b.draw_below(last.bound));
    for (std::uint32_t k = 1; k < last.positions && i < length_; ++k) digits(value_a, value_b);
    if (i < length_) {
        swap_a(i, std::uint64_t{value_a});
        swap_b(i, std::uint64_t{value_b});
    }
}

}  // namespace brimsel::multivariate::mcd
