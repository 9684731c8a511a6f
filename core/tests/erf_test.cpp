/*
 * Pins erf to expected bit patterns at arguments inside and on the edges of each of its ranges,
 * and checks its special values. Every case is checked for both x and -x. Results are compared as
 * integers, so a difference in the last bit or in the sign of a zero fails.
 */
#include <brimsel_core/math/erf.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using brimsel_core::math::erf;

// (x, erf(x)) as bit patterns, computed by musl's libm. The first three are
// erf(k / sqrt 2) for k = 1.345, 1 and 2 as the scale estimator forms them;
// they and most others are also the correctly rounded values. The rows after
// -0.7 are arguments where glibc's erf gives a different last bit.
struct Case {
    // Arguments and results are stored as bit patterns, so each stays exact regardless of how
    // decimal literals would be converted.
    std::uint64_t x;
    std::uint64_t y;
};
// The 0.84375, 1.25, 2.857... and 6 rows sit on erf's branch thresholds. The rows from 1e-10 down
// to the smallest subnormal take the tiny-argument path.
constexpr Case kCases[] = {
    {0x3fee6f127d0ef81bull, 0x3fea48b3bb6930deull},  // 0.9510586206959063
    {0x3fe6a09e667f3bccull, 0x3fe5d897a241a6faull},  // 0.70710678118654746
    {0x3ff6a09e667f3bccull, 0x3fee8b4307d3627aull},  // 1.4142135623730949
    {0x3fb999999999999aull, 0x3fbcca5ea24fb334ull},  // 0.10000000000000001
    {0x3fd0000000000000ull, 0x3fd1af54e232d609ull},  // 0.25
    {0x3fe0000000000000ull, 0x3fe0a7ef5c18edd2ull},  // 0.5
    {0x3feb000000000000ull, 0x3fe88d1cd474a2e0ull},  // 0.84375
    {0x3ff0000000000000ull, 0x3feaf767a741088bull},  // 1
    {0x3ff4000000000000ull, 0x3fed8865d98abe00ull},  // 1.25
    {0x4004000000000000ull, 0x3feffcaa8f4c9beaull},  // 2.5
    {0x4006db6db6db6db7ull, 0x3fefff90322bb733ull},  // 2.8571428571428572
    {0x4008000000000000ull, 0x3fefffd1ac4135f9ull},  // 3
    {0x4014000000000000ull, 0x3fefffffffffc9e8ull},  // 5
    {0x4017f5c28f5c28f6ull, 0x3ff0000000000000ull},  // 5.9900000000000002
    {0xbfe6666666666666ull, 0xbfe5b08c21171646ull},  // -0.69999999999999996
    {0xbfc3f573ba344d00ull, 0xbfc65703260268daull},  // -0.15592810241705735
    {0x3fd35d3df03dbf90ull, 0x3fd5338b28ae7fd9ull},  // 0.30256603680663208
    {0xbff2ce1bc863a874ull, 0xbfece99e41058faaull},  // -1.1753194644648177
    {0xbfeff3ad6ce311d8ull, 0xbfeaf24831eb995aull},  // -0.99849578158369479
    {0xbff4120e8d943d98ull, 0xbfed90e47e3c1cebull},  // -1.2544084101135464
    {0x3ff4c60eca6e2e68ull, 0x3fede0945a354858ull},  // 1.2983539493024185
    {0xc008568179ef70c4ull, 0xbfefffdc9026ba7bull},  // -3.0422391439625205
    {0x3ddb7cdfd9d7bdbbull, 0x3ddf044332d68161ull},  // 1e-10
    {0x3e20000000000000ull, 0x3e220dd750429b6dull},  // 1.862645149230957e-09
    {0x01a56e1fc2f8f359ull, 0x01a82e6d98711d3aull},  // 1e-300
    {0x0000000000000001ull, 0x0000000000000001ull},  // 4.9406564584124654e-324
    {0x4018000000000000ull, 0x3ff0000000000000ull},  // 6
    {0xc01e000000000000ull, 0xbff0000000000000ull},  // -7.5
    {0x403e000000000000ull, 0x3ff0000000000000ull},  // 30
};

TEST(ErfTest, MatchesMuslBitForBit) {
    for (const auto& c : kCases) {
        const double x = std::bit_cast<double>(c.x);
        SCOPED_TRACE(x);
        // Compares raw bits, so any last-bit difference fails where a tolerance would pass.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(erf(x)), c.y);
        // erf is odd, to the bit.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(erf(-x)), c.y ^ 0x8000000000000000ull);
    }
}

TEST(ErfTest, SpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(erf(inf), 1.0);
    EXPECT_EQ(erf(-inf), -1.0);
    // NaN is tested with isnan because NaN never compares equal, even to itself.
    EXPECT_TRUE(std::isnan(erf(std::numeric_limits<double>::quiet_NaN())));
    // The bits tell +0 from -0, which compare equal as doubles, so these lines check that erf
    // keeps the sign of a zero argument.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(erf(0.0)), 0u);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(erf(-0.0)), 0x8000000000000000ull);
}

}  // namespace
