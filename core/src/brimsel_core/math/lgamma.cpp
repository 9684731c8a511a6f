/*
 * Computes ln|Γ(x)| for any double. Negative x is flipped to positive, and the reflection formula
 * with sin_pi gives nadj, so the core only sees positive x; the result is then nadj - r. Exactly 1
 * and 2 give 0. Below 2, one of three expansions is used (about 2, about the minimum tc, or a
 * rational about 1), after shifting the argument, with -ln x added for the lower part. From 2 to
 * 8, a rational on [2, 3] is used plus the log of the shift factors. From 8 Stirling's series is
 * used, and above 2^58 only x(ln x - 1).
 */
#include <brimsel_core/math/lgamma.hpp>

#include <bit>
#include <cmath>
#include <cstdint>

namespace brimsel_core::math {

namespace {

constexpr double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

constexpr double pi = from_bits(0x400921FB54442D18);

// lgamma on [0.7316, 1.2316] and [1.7316, 2] about the minimum's neighbours
constexpr double a0 = from_bits(0x3FB3C467E37DB0C8);
constexpr double a1 = from_bits(0x3FD4A34CC4A60FAD);
constexpr double a2 = from_bits(0x3FB13E001A5562A7);
constexpr double a3 = from_bits(0x3F951322AC92547B);
constexpr double a4 = from_bits(0x3F7E404FB68FEFE8);
constexpr double a5 = from_bits(0x3F67ADD8CCB7926B);
constexpr double a6 = from_bits(0x3F538A94116F3F5D);
constexpr double a7 = from_bits(0x3F40B6C689B99C00);
constexpr double a8 = from_bits(0x3F2CF2ECED10E54D);
constexpr double a9 = from_bits(0x3F1C5088987DFB07);
constexpr double a10 = from_bits(0x3EFA7074428CFA52);
constexpr double a11 = from_bits(0x3F07858E90A45837);

// Γ's minimum tc, lgamma(tc) = tf + tt, and the expansion about it
constexpr double tc = from_bits(0x3FF762D86356BE3F);
constexpr double tf = from_bits(0xBFBF19B9BCC38A42);
constexpr double tt = from_bits(0xBC50C7CAA48A971F);
constexpr double t0 = from_bits(0x3FDEF72BC8EE38A2);
constexpr double t1 = from_bits(0xBFC2E4278DC6C509);
constexpr double t2 = from_bits(0x3FB08B4294D5419B);
constexpr double t3 = from_bits(0xBFA0C9A8DF35B713);
constexpr double t4 = from_bits(0x3F9266E7970AF9EC);
constexpr double t5 = from_bits(0xBF851F9FBA91EC6A);
constexpr double t6 = from_bits(0x3F78FCE0E370E344);
constexpr double t7 = from_bits(0xBF6E2EFFB3E914D7);
constexpr double t8 = from_bits(0x3F6282D32E15C915);
constexpr double t9 = from_bits(0xBF56FE8EBF2D1AF1);
constexpr double t10 = from_bits(0x3F4CDF0CEF61A8E9);
constexpr double t11 = from_bits(0xBF41A6109C73E0EC);
constexpr double t12 = from_bits(0x3F34AF6D6C0EBBF7);
constexpr double t13 = from_bits(0xBF347F24ECC38C38);
constexpr double t14 = from_bits(0x3F35FD3EE8C2D3F4);

// Rational approximation near 1 and 2
constexpr double u0 = from_bits(0xBFB3C467E37DB0C8);
constexpr double u1 = from_bits(0x3FE4401E8B005DFF);
constexpr double u2 = from_bits(0x3FF7475CD119BD6F);
constexpr double u3 = from_bits(0x3FEF497644EA8450);
constexpr double u4 = from_bits(0x3FCD4EAEF6010924);
constexpr double u5 = from_bits(0x3F8B678BBF2BAB09);
constexpr double v1 = from_bits(0x4003A5D7C2BD619C);
constexpr double v2 = from_bits(0x40010725A42B18F5);
constexpr double v3 = from_bits(0x3FE89DFBE45050AF);
constexpr double v4 = from_bits(0x3FBAAE55D6537C88);
constexpr double v5 = from_bits(0x3F6A5ABB57D0CF61);

// lgamma on [2, 3], shifted to the other intervals below 8
constexpr double s0 = from_bits(0xBFB3C467E37DB0C8);
constexpr double s1 = from_bits(0x3FCB848B36E20878);
constexpr double s2 = from_bits(0x3FD4D98F4F139F59);
constexpr double s3 = from_bits(0x3FC2BB9CBEE5F2F7);
constexpr double s4 = from_bits(0x3F9B481C7E939961);
constexpr double s5 = from_bits(0x3F5E26B67368F239);
constexpr double s6 = from_bits(0x3F00BFECDD17E945);
constexpr double r1 = from_bits(0x3FF645A762C4AB74);
constexpr double r2 = from_bits(0x3FE71A1893D3DCDC);
constexpr double r3 = from_bits(0x3FC601EDCCFBDF27);
constexpr double r4 = from_bits(0x3F9317EA742ED475);
constexpr double r5 = from_bits(0x3F497DDACA41A95B);
constexpr double r6 = from_bits(0x3EDEBAF7A5B38140);

// Stirling's series for x ≥ 8
constexpr double w0 = from_bits(0x3FDACFE390C97D69);
constexpr double w1 = from_bits(0x3FB555555555553B);
constexpr double w2 = from_bits(0xBF66C16C16B02E5C);
constexpr double w3 = from_bits(0x3F4A019F98CF38B6);
constexpr double w4 = from_bits(0xBF4380CB8C0FE741);
constexpr double w5 = from_bits(0x3F4B67BA4CDAD5D1);
constexpr double w6 = from_bits(0xBF5AB89D0B9E43E4);

// sin(π·x) for x > 0 after reduction modulo 2 to |π·x| ≤ π/4. The reduced
// sine and cosine come from the C library; only negative arguments need it.
double sin_pi(double x) {
    // Reduces x modulo 2 into [0, 2). For example, x = 3.3 gives 2·(1.65 - 1) = 1.3.
    x = 2.0 * (x * 0.5 - std::floor(x * 0.5));
    // n becomes the nearest count of half units. For x = 1.3, x·4 truncates to 5 and (5 + 1)/2 =
    // 3, so x becomes 1.3 - 1.5 = -0.2, and the result is -cos(-0.2π) = sin(1.3π).
    int n = static_cast<int>(x * 4.0);
    n = (n + 1) / 2;
    x -= static_cast<double>(static_cast<float>(n) * 0.5f);
    x *= pi;
    // sin(θ + nπ/2) is sin θ, cos θ, -sin θ and -cos θ for n = 0 to 3. n = 4 is a full turn and
    // falls to the default case, sin θ.
    switch (n) {
        default:
        case 0:
            return std::sin(x);
        case 1:
            return std::cos(x);
        case 2:
            return std::sin(-x);
        case 3:
            return -std::cos(x);
    }
}

}  // namespace

double lgamma(double x) {
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const bool negative = (bits >> 63) != 0;
    const auto ix = static_cast<std::uint32_t>(bits >> 32) & 0x7FFFFFFFu;
    const auto low = static_cast<std::uint32_t>(bits);

    // x·x gives +inf for either infinity and NaN for NaN.
    if (ix >= 0x7FF00000u) return x * x;
    // ±0 also lands here and gives -ln 0 = +inf, which matches the pole at zero.
    if (ix < (0x3FFu - 70u) << 20) {  // |x| < 2^-70: Γ(x) ≈ 1/x
        if (negative) x = -x;
        return -std::log(x);
    }
    double nadj = 0.0;
    if (negative) {
        // Reflection: Γ(x)·Γ(−x) = −π / (x·sin(πx)).
        x = -x;
        double t = sin_pi(x);
        // sin(πx) is zero only at integers. x - x is +0 there, so the result is +inf.
        if (t == 0.0) return 1.0 / (x - x);  // a pole
        if (t < 0.0) t = -t;
        // nadj is ln(π / |x·sin(πx)|), from which lgamma(|x|) is later subtracted.
        nadj = std::log(pi / (t * x));
    }

    double r;
    // lgamma(1) and lgamma(2) are exactly 0; both words are tested so that neighbouring values do
    // not match.
    if ((ix == 0x3FF00000u || ix == 0x40000000u) && low == 0) {
        r = 0.0;
    } else if (ix < 0x40000000u) {  // x < 2
        double y;
        int i;
        // In the lower part, r starts at -ln x and y is measured as if for x + 1. 1 - x is 2 - (x
        // + 1) (i = 0), x - (tc - 1) is (x + 1) - tc (i = 1), and y = x is (x + 1) - 1 (i = 2).
        if (ix <= 0x3FECCCCCu) {  // lgamma(x) = lgamma(x + 1) − ln x
            r = -std::log(x);
            if (ix >= 0x3FE76944u) {
                y = 1.0 - x;
                i = 0;
            } else if (ix >= 0x3FCDA661u) {
                y = x - (tc - 1.0);
                i = 1;
            } else {
                y = x;
                i = 2;
            }
        } else {
            // The upper part uses the same three offsets on x itself, with no log term.
            r = 0.0;
            if (ix >= 0x3FFBB4C3u) {  // [1.7316, 2]
                y = 2.0 - x;
                i = 0;
            } else if (ix >= 0x3FF3B4C4u) {  // [1.23, 1.73]
                y = x - tc;
                i = 1;
            } else {
                y = x - 1.0;
                i = 2;
            }
        }
        // i = 0 expands about 2, with even and odd powers of y split into p1 and p2. i = 1 expands
        // about tc in powers of w = y³. i = 2 is a rational about 1.
        if (i == 0) {
            const double z = y * y;
            const double p1 = a0 + z * (a2 + z * (a4 + z * (a6 + z * (a8 + z * a10))));
            const double p2 = z * (a1 + z * (a3 + z * (a5 + z * (a7 + z * (a9 + z * a11)))));
            const double p = y * p1 + p2;
            r += (p - 0.5 * y);
        } else if (i == 1) {
            const double z = y * y;
            const double w = z * y;
            const double p1 = t0 + w * (t3 + w * (t6 + w * (t9 + w * t12)));
            const double p2 = t1 + w * (t4 + w * (t7 + w * (t10 + w * t13)));
            const double p3 = t2 + w * (t5 + w * (t8 + w * (t11 + w * t14)));
            // The low part tt joins the small terms before tf is added, so lgamma(tc) contributes
            // more precision than one double holds.
            const double p = z * p1 - (tt - w * (p2 + y * p3));
            r += tf + p;
        } else {
            const double p1 = y * (u0 + y * (u1 + y * (u2 + y * (u3 + y * (u4 + y * u5)))));
            const double p2 = 1.0 + y * (v1 + y * (v2 + y * (v3 + y * (v4 + y * v5))));
            r += -0.5 * y + p1 / p2;
        }
    } else if (ix < 0x40200000u) {  // 2 ≤ x < 8
        const int i = static_cast<int>(x);
        const double y = x - static_cast<double>(i);
        const double p = y * (s0 + y * (s1 + y * (s2 + y * (s3 + y * (s4 + y * (s5 + y * s6))))));
        const double q = 1.0 + y * (r1 + y * (r2 + y * (r3 + y * (r4 + y * (r5 + y * r6)))));
        // r approximates lgamma(2 + y), with i the integer part and y the fraction of x.
        r = 0.5 * y + p / q;
        // lgamma(1 + s) = ln s + lgamma(s)
        double z = 1.0;
        // The fall-through multiplies (y + 2) up to (y + i - 1). For example, x = 4.5 gives i = 4,
        // y = 0.5 and z = 3.5·2.5 = 8.75, so lgamma(4.5) = lgamma(2.5) + ln 8.75. For i = 2
        // nothing is added.
        switch (i) {
            case 7:
                z *= y + 6.0;
                [[fallthrough]];
            case 6:
                z *= y + 5.0;
                [[fallthrough]];
            case 5:
                z *= y + 4.0;
                [[fallthrough]];
            case 4:
                z *= y + 3.0;
                [[fallthrough]];
            case 3:
                z *= y + 2.0;
                r += std::log(z);
                break;
            default:
                break;
        }
    } else if (ix < 0x43900000u) {  // 8 ≤ x < 2^58
        const double t = std::log(x);
        const double z = 1.0 / x;
        const double y = z * z;
        const double w = w0 + z * (w1 + y * (w2 + y * (w3 + y * (w4 + y * (w5 + y * w6)))));
        // Stirling's form (x - 0.5)(ln x - 1) plus a correction in powers of 1/x; w0 is its term
        // free of 1/x.
        r = (x - 0.5) * (t - 1.0) + w;
    } else {
        // At these sizes the correction terms vanish beside x·ln x.
        r = x * (std::log(x) - 1.0);
    }
    // For the negated argument, ln|Γ| is nadj minus lgamma of the positive x computed above.
    if (negative) r = nadj - r;
    return r;
}

}  // namespace brimsel_core::math
