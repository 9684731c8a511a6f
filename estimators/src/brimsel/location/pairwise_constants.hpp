#pragma once
// Constants of the estimators built on medians of pairwise averages or slopes
// (Hodges–Lehmann, Theil–Sen). Written as hexadecimal literals so that they
// are exactly the intended doubles, whatever the compiler's decimal rounding.

#include <bit>
#include <cstdint>

namespace brimsel::location {

// 3/π in double arithmetic: the Gaussian efficiency of Hodges–Lehmann (the
// Wilcoxon asymptotic relative efficiency).
inline constexpr double kThreeOverPi = 0x1.e8ec8a4aeacc4p-1;
static_assert(std::bit_cast<std::uint64_t>(kThreeOverPi) == 0x3FEE8EC8A4AEACC4);

// 1 − √0.5 in double arithmetic (two units in the last place below 1 − 1/√2
// computed through the reciprocal): the asymptotic breakdown point of a median
// of pairwise averages or slopes.
inline constexpr double kPairwiseBreakdown = 0x1.2bec333018866p-2;
static_assert(std::bit_cast<std::uint64_t>(kPairwiseBreakdown) == 0x3FD2BEC333018866);

}  // namespace brimsel::location
