#pragma once
// IEEE 754 totalOrder on doubles: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
// Every sort and selection of data values goes through these, so NaN in the
// data takes its place at one end instead of breaking the ordering.

#include <bit>
#include <cstdint>

namespace brimsel_core {

// A signed key whose integer order is the totalOrder of the doubles.
constexpr std::int64_t total_order_key(double value) noexcept {
    auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

constexpr bool total_order_less(double a, double b) noexcept { return total_order_key(a) < total_order_key(b); }

struct TotalOrderLess {
    constexpr bool operator()(double a, double b) const noexcept { return total_order_less(a, b); }
};

// Magnitude order: |x| compared by totalOrder (sign bit cleared), so every NaN
// sorts after +inf and -0 ties with +0.
constexpr std::uint64_t magnitude_key(double value) noexcept {
    return std::bit_cast<std::uint64_t>(value) & 0x7FFF'FFFF'FFFF'FFFFull;
}

}  // namespace brimsel_core
