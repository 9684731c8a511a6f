/*
 * Shuffles the last min(amount, length) entries of the list in place by applying each swap from
 * for_each_shuffle_swap.
 */
#include <brimsel/multivariate/shuffle_tail.hpp>

#include <algorithm>
#include <utility>

namespace brimsel::multivariate::mcd {

ShuffledParts shuffle_tail(std::span<std::uint64_t> list, util::ChaCha8Stream& generator, std::uint64_t amount) {
    const std::uint64_t length = list.size();
    for_each_shuffle_swap(length, generator, amount,
                          [list](std::uint64_t i, std::uint64_t j) { std::swap(list[i], list[j]); });
    // The same split point as inside the swaps; an amount above the length shuffles everything and
    // leaves an empty head.
    const std::uint64_t start = length - std::min(amount, length);
    return {list.subspan(start), list.first(start)};
}

}  // namespace brimsel::multivariate::mcd
