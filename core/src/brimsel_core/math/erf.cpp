/*
 * Computes the error function of any double by testing |x|, read from the high 32 bits of its
 * pattern, against the interval bounds. The sign is taken off first and put back at the end, since
 * erf is odd. Below 0.84375, a rational in x² corrects x. Up to 1.25, erfc1 gives the complement
 * from a rational in |x| - 1. Up to 6, erfc2 gives the complement as exp(-x² - 0.5625 + r/q)/x,
 * with separate tables below and above 1/0.35. At 6 and beyond the result is one minus a tiny
 * amount.
 */
#include <brimsel_core/math/erf.hpp>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace brimsel_core::math {

namespace {

// Each coefficient is given by its exact bit pattern, so no decimal rounding stands between the
// table and the double used.
constexpr double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr double erx = from_bits(0x3FEB0AC160000000);   // 8.45062911510467529297e-01
constexpr double efx8 = from_bits(0x3FF06EBA8214DB69);  // 1.02703333676410069053e+00

// erf on [0, 0.84375]
constexpr double pp0 = from_bits(0x3FC06EBA8214DB68);
constexpr double pp1 = from_bits(0xBFD4CD7D691CB913);
constexpr double pp2 = from_bits(0xBF9D2A51DBD7194F);
constexpr double pp3 = from_bits(0xBF77A291236668E4);
constexpr double pp4 = from_bits(0xBEF8EAD6120016AC);
constexpr double qq1 = from_bits(0x3FD97779CDDADC09);
constexpr double qq2 = from_bits(0x3FB0A54C5536CEBA);
constexpr double qq3 = from_bits(0x3F74D022C4D36B0F);
constexpr double qq4 = from_bits(0x3F215DC9221C1A10);
constexpr double qq5 = from_bits(0xBED09C4342A26120);

// erf on [0.84375, 1.25]
constexpr double pa0 = from_bits(0xBF6359B8BEF77538);
constexpr double pa1 = from_bits(0x3FDA8D00AD92B34D);
constexpr double pa2 = from_bits(0xBFD7D240FBB8C3F1);
constexpr double pa3 = from_bits(0x3FD45FCA805120E4);
constexpr double pa4 = from_bits(0xBFBC63983D3E28EC);
constexpr double pa5 = from_bits(0x3FA22A36599795EB);
constexpr double pa6 = from_bits(0xBF61BF380A96073F);
constexpr double qa1 = from_bits(0x3FBB3E6618EEE323);
constexpr double qa2 = from_bits(0x3FE14AF092EB6F33);
constexpr double qa3 = from_bits(0x3FB2635CD99FE9A7);
constexpr double qa4 = from_bits(0x3FC02660E763351F);
constexpr double qa5 = from_bits(0x3F8BEDC26B51DD1C);
constexpr double qa6 = from_bits(0x3F888B545735151D);

// erfc on [1.25, 1/0.35]
constexpr double ra0 = from_bits(0xBF843412600D6435);
constexpr double ra1 = from_bits(0xBFE63416E4BA7360);
constexpr double ra2 = from_bits(0xC0251E0441B0E726);
constexpr double ra3 = from_bits(0xC04F300AE4CBA38D);
constexpr double ra4 = from_bits(0xC0644CB184282266);
constexpr double ra5 = from_bits(0xC067135CEBCCABB2);
constexpr double ra6 = from_bits(0xC054526557E4D2F2);
constexpr double ra7 = from_bits(0xC023A0EFC69AC25C);
constexpr double sa1 = from_bits(0x4033A6B9BD707687);
constexpr double sa2 = from_bits(0x4061350C526AE721);
constexpr double sa3 = from_bits(0x407B290DD58A1A71);
constexpr double sa4 = from_bits(0x40842B1921EC2868);
constexpr double sa5 = from_bits(0x407AD02157700314);
constexpr double sa6 = from_bits(0x405B28A3EE48AE2C);
constexpr double sa7 = from_bits(0x401A47EF8E484A93);
constexpr double sa8 = from_bits(0xBFAEEFF2EE749A62);

// erfc on [1/0.35, 6]
constexpr double rb0 = from_bits(0xBF84341239E86F4A);
constexpr double rb1 = from_bits(0xBFE993BA70C285DE);
constexpr double rb2 = from_bits(0xC031C209555F995A);
constexpr double rb3 = from_bits(0xC064145D43C5ED98);
constexpr double rb4 = from_bits(0xC083EC881375F228);
constexpr double rb5 = from_bits(0xC09004616A2E5992);
constexpr double rb6 = from_bits(0xC07E384E9BDC383F);
constexpr double sb1 = from_bits(0x403E568B261D5190);
constexpr double sb2 = from_bits(0x40745CAE221B9F0A);
constexpr double sb3 = from_bits(0x409802EB189D5118);
constexpr double sb4 = from_bits(0x40A8FFB7688C246A);
constexpr double sb5 = from_bits(0x40A3F219CEDF3BE6);
constexpr double sb6 = from_bits(0x407DA874E79FE763);
constexpr double sb7 = from_bits(0xC03670E242712D62);

// The high word holds the sign, the exponent and the top 20 mantissa bits, which is enough to
// place |x| in its interval with integer comparisons.
std::uint32_t high_word(double x) { return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32); }

// Returns erfc(|x|) for 0.84375 <= |x| < 1.25. Here s = |x| - 1 lies in [-0.15625, 0.25], erx +
// p/q approximates erf, and so 1 - erx - p/q is its complement.
double erfc1(double x) {
    const double s = std::fabs(x) - 1.0;
    const double p = pa0 + s * (pa1 + s * (pa2 + s * (pa3 + s * (pa4 + s * (pa5 + s * pa6)))));
    const double q = 1.0 + s * (qa1 + s * (qa2 + s * (qa3 + s * (qa4 + s * (qa5 + s * qa6)))));
    return 1.0 - erx - p / q;
}

// erfc(|x|) for 0.84375 <= |x| < 6; ix is the high word of |x|.
double erfc2(std::uint32_t ix, double x) {
    if (ix < 0x3ff40000) return erfc1(x);  // |x| < 1.25

    x = std::fabs(x);
    // Both tails are rational functions of s = 1/x². Since |x| >= 1.25 here, s is at most 0.64.
    const double s = 1.0 / (x * x);
    double r;
    double q;
    if (ix < 0x4006db6d) {  // |x| < 1/0.35
        r = ra0 + s * (ra1 + s * (ra2 + s * (ra3 + s * (ra4 + s * (ra5 + s * (ra6 + s * ra7))))));
        q = 1.0 + s * (sa1 + s * (sa2 + s * (sa3 + s * (sa4 + s * (sa5 + s * (sa6 + s * (sa7 + s * sa8)))))));
    } else {
        r = rb0 + s * (rb1 + s * (rb2 + s * (rb3 + s * (rb4 + s * (rb5 + s * rb6)))));
        q = 1.0 + s * (sb1 + s * (sb2 + s * (sb3 + s * (sb4 + s * (sb5 + s * (sb6 + s * sb7))))));
    }
    // z is x with the low word cleared, so that z*z is exact.
    const double z = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0xFFFFFFFF00000000ull);
    // With z = x rounded down to 32 bits, (z - x)(z + x) equals z² - x². The two factors therefore
    // multiply to exp(-x² - 0.5625 + r/q) without forming x² in one rounded step, and dividing by
    // x gives the tail's 1/x decay.
    return std::exp(-z * z - 0.5625) * std::exp((z - x) * (z + x) + r / q) / x;
}

}  // namespace

double erf(double x) {
    std::uint32_t ix = high_word(x);
    const bool negative = (ix >> 31) != 0;
    ix &= 0x7fffffff;
    // An all-ones exponent means infinity or NaN. The sign picks 1 or -1, and 1/x adds 0 for an
    // infinity or carries a NaN through.
    if (ix >= 0x7ff00000) {
        // erf(NaN) = NaN, erf(+-inf) = +-1
        return (1.0 - 2.0 * (negative ? 1.0 : 0.0)) + 1.0 / x;
    }
    if (ix < 0x3feb0000) {  // |x| < 0.84375
        // The expression computes x + (efx8/8)·x, erf's linear term. The sum is formed at eight
        // times the size and then scaled back, so tiny x does not underflow.
        if (ix < 0x3e300000) {
            // |x| < 2^-28; the scaling avoids underflow.
            return 0.125 * (8.0 * x + efx8 * x);
        }
        const double z = x * x;
        const double r = pp0 + z * (pp1 + z * (pp2 + z * (pp3 + z * pp4)));
        const double s = 1.0 + z * (qq1 + z * (qq2 + z * (qq3 + z * (qq4 + z * qq5))));
        const double y = r / s;
        // x + x·y keeps x exact and adds only the small relative correction y.
        return x + x * y;
    }
    double y;
    if (ix < 0x40180000) {  // |x| < 6
        // erfc2 returns erfc(|x|), so y is erf(|x|) and the sign is applied below.
        y = 1.0 - erfc2(ix, x);
    } else {
        // Under round-to-nearest, 1 minus the smallest normal double rounds to 1.0, since
        // erfc(|x|) is far below the spacing of doubles near 1.
        y = 1.0 - 0x1p-1022;
    }
    return negative ? -y : y;
}

}  // namespace brimsel_core::math
