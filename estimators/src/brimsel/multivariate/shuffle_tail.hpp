#pragma once
// The partial Fisher–Yates shuffle that orders the rows of each MCD start. It
// serves several positions from one 32-bit draw, so the draws it makes are
// part of what a seed determines.

#include <cstdint>
#include <span>

#include <brimsel/util/chacha8.hpp>

namespace brimsel::multivariate::mcd {

struct ShuffledParts {
    // The last min(amount, length) positions, shuffled.
    std::span<std::uint64_t> tail;
    // The positions before them, only swap partners.
    std::span<std::uint64_t> head;
};

ShuffledParts shuffle_tail(std::span<std::uint64_t> list, util::ChaCha8Stream& generator, std::uint64_t amount);

// The swaps of shuffle_tail, in order, handed to swap(i, j) with j ≤ i
// instead of applied: for callers that need only part of the result.
template <class Swap>
void for_each_shuffle_swap(std::uint64_t length, util::ChaCha8Stream& generator, std::uint64_t amount, Swap&& swap);

}  // namespace brimsel::multivariate::mcd

#include <brimsel/multivariate/shuffle_swaps.hpp>
