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

    // The first `tracked` entries of the shuffled list 0, …, length − 1 into
    // `prefix`, which holds 0, …, tracked − 1 on entry: the same draws as
    // for_each_swap. Where one draw serves two positions, eight draws are
    // taken at a time and only the rare partners below `tracked` are written.
    void shuffle_prefix(util::ChaCha8Stream& generator, std::uint64_t tracked, std::uint64_t* prefix) const;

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
    // The whole chunks that serve two positions: chunks_[pairs_begin_,
    // pairs_end_), the first starting at position pairs_position_, with
    // their bounds and the reciprocals of their first radices.
    std::size_t pairs_begin_ = 0;
    std::size_t pairs_end_ = 0;
    std::uint64_t pairs_position_ = 0;
    std::vector<std::uint32_t> pair_bounds_;
    std::vector<double> pair_reciprocals_;

    // The last chunk from position i: it may be cut by the end of the list,
    // and its last position there still takes a digit.
    template <class Swap>
    void run_last_chunk(util::ChaCha8Stream& generator, Swap& swap, std::uint64_t i) const;

    // Whole chunks [begin, end) from position i; returns the next position.
    template <class Swap>
    std::uint64_t run_chunks(util::ChaCha8Stream& generator, Swap& swap, std::size_t begin, std::size_t end,
                             std::uint64_t i) const;
};

template <class Swap>
std::uint64_t ShufflePlan::run_chunks(util::ChaCha8Stream& generator, Swap& swap, std::size_t begin, std::size_t end,
                                      std::uint64_t i) const {
    // A chunk's digits: value mod (i + 1) for each position but its last,
    // which takes what remains.
    for (std::size_t c = begin; c < end; ++c) {
        auto value = static_cast<std::uint32_t>(generator.draw_below(chunks_[c].bound));
        for (std::uint32_t k = 1; k < chunks_[c].positions; ++k) {
            const auto quotient =
                static_cast<std::uint32_t>((static_cast<unsigned __int128>(inverses_[i]) * value) >> 64);
            swap(i, std::uint64_t{value - quotient * static_cast<std::uint32_t>(i + 1)});
            value = quotient;
            ++i;
        }
        swap(i, std::uint64_t{value});
        ++i;
    }
    return i;
}

template <class Swap>
void ShufflePlan::for_each_swap(util::ChaCha8Stream& generator, Swap&& swap) const {
    if (length_ >= shuffle_detail::kWordRange - 1) {
        for_each_shuffle_swap(length_, generator, length_, swap);
        return;
    }
    if (length_ == 0) return;
    swap(std::uint64_t{0}, std::uint64_t{0});
    if (chunks_.empty()) return;
    run_last_chunk(generator, swap, run_chunks(generator, swap, 0, chunks_.size() - 1, 1));
}

template <class Swap>
void ShufflePlan::run_last_chunk(util::ChaCha8Stream& generator, Swap& swap, std::uint64_t i) const {
    const Chunk& last = chunks_.back();
    auto value = static_cast<std::uint32_t>(generator.draw_below(last.bound));
    for (std::uint32_t k = 1; k < last.positions && i < length_; ++k) {
        const auto quotient = static_cast<std::uint32_t>((static_cast<unsigned __int128>(inverses_[i]) * value) >> 64);
        swap(i, std::uint64_t{value - quotient * static_cast<std::uint32_t>(i + 1)});
        value = quotient;
        ++i;
    }
    if (i < length_) swap(i, std::uint64_t{value});
}

}  // namespace brimsel::multivariate::mcd
