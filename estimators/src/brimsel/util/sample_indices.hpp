#pragma once
// k distinct indices out of [0, n), in the order drawn. The method (Floyd's,
// in-place partial shuffle or rejection) depends on n and k, and each consumes
// the stream differently, so the choice is part of what a seed determines.

#include <cstdint>
#include <vector>

#include <brimsel/util/chacha8.hpp>

namespace brimsel::util {

// k > n is an internal fault.
std::vector<std::uint64_t> sample_indices(ChaCha8Stream& g, std::uint64_t n, std::uint64_t k);

}  // namespace brimsel::util
