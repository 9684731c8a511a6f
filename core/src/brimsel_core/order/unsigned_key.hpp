#pragma once
// Unsigned keys whose integer order is the IEEE 754 totalOrder, for the
// counting sorts and selections: flip every bit of a negative value, only the
// sign bit of a positive one. The map is one to one, so a key gives back the
// exact bits of its value.

#include <bit>
#include <cstdint>

namespace brimsel_core::order::detail {

inline std::uint64_t unsigned_key(double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return bits ^ ((0 - (bits >> 63)) | 0x8000'0000'0000'0000ull);
}

inline double from_unsigned_key(std::uint64_t key) {
    const std::uint64_t bits = (key >> 63) != 0 ? key ^ 0x8000'0000'0000'0000ull : ~key;
    return std::bit_cast<double>(bits);
}

}  // namespace brimsel_core::order::detail
