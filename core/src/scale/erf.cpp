/*
 * Evaluates erf by reading the sign and high word of x's bits and choosing one of several
 * branches. Below 0.84375, a rational function in x² corrects x. Up to 1.25, a rational function
 * in |x| - 1 gives erfc. Up to 6, an exponential times a rational function in 1/x² gives erfc, and
 * erf is 1 minus that erfc. Beyond 6 the result rounds to ±1. All coefficients are fixed bit
 * patterns and the exponential is a private routine, so the result rests only on this code's
 * arithmetic. The erfc branches work on |x| and reapply the sign at the end.
 */
#include "scale/erf.hpp"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fault.hpp"

namespace brimsel_core::scale {

namespace {

// Reinterprets an exact bit pattern as a double at compile time, so each coefficient below is the
// same double on every compiler, with no decimal-to-binary rounding involved.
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

// musl's exp (from ARM's optimized routines), main path only: erf calls it
// with arguments in [-37, -0.0098], far from its special cases. glibc runs the
// same algorithm but switches to a fused multiply-add variant on CPUs that
// have one, which rounds differently, so erf cannot use the host's exp.
// exp(x) = 2^(k/N) * exp(r), |r| <= ln2/(2N), N = 128; the table holds, for
// each k, a correction of 2^(k/N) (tail) and its bits less k << 45.
constexpr std::uint64_t kExpTable[256] = {
    0x0000000000000000, 0x3ff0000000000000, 0x3c9b3b4f1a88bf6e, 0x3feff63da9fb3335,
    0xbc7160139cd8dc5d, 0x3fefec9a3e778061, 0xbc905e7a108766d1, 0x3fefe315e86e7f85,
    0x3c8cd2523567f613, 0x3fefd9b0d3158574, 0xbc8bce8023f98efa, 0x3fefd06b29ddf6de,
    0x3c60f74e61e6c861, 0x3fefc74518759bc8, 0x3c90a3e45b33d399, 0x3fefbe3ecac6f383,
    0x3c979aa65d837b6d, 0x3fefb5586cf9890f, 0x3c8eb51a92fdeffc, 0x3fefac922b7247f7,
    0x3c3ebe3d702f9cd1, 0x3fefa3ec32d3d1a2, 0xbc6a033489906e0b, 0x3fef9b66affed31b,
    0xbc9556522a2fbd0e, 0x3fef9301d0125b51, 0xbc5080ef8c4eea55, 0x3fef8abdc06c31cc,
    0xbc91c923b9d5f416, 0x3fef829aaea92de0, 0x3c80d3e3e95c55af, 0x3fef7a98c8a58e51,
    0xbc801b15eaa59348, 0x3fef72b83c7d517b, 0xbc8f1ff055de323d, 0x3fef6af9388c8dea,
    0x3c8b898c3f1353bf, 0x3fef635beb6fcb75, 0xbc96d99c7611eb26, 0x3fef5be084045cd4,
    0x3c9aecf73e3a2f60, 0x3fef54873168b9aa, 0xbc8fe782cb86389d, 0x3fef4d5022fcd91d,
    0x3c8a6f4144a6c38d, 0x3fef463b88628cd6, 0x3c807a05b0e4047d, 0x3fef3f49917ddc96,
    0x3c968efde3a8a894, 0x3fef387a6e756238, 0x3c875e18f274487d, 0x3fef31ce4fb2a63f,
    0x3c80472b981fe7f2, 0x3fef2b4565e27cdd, 0xbc96b87b3f71085e, 0x3fef24dfe1f56381,
    0x3c82f7e16d09ab31, 0x3fef1e9df51fdee1, 0xbc3d219b1a6fbffa, 0x3fef187fd0dad990,
    0x3c8b3782720c0ab4, 0x3fef1285a6e4030b, 0x3c6e149289cecb8f, 0x3fef0cafa93e2f56,
    0x3c834d754db0abb6, 0x3fef06fe0a31b715, 0x3c864201e2ac744c, 0x3fef0170fc4cd831,
    0x3c8fdd395dd3f84a, 0x3feefc08b26416ff, 0xbc86a3803b8e5b04, 0x3feef6c55f929ff1,
    0xbc924aedcc4b5068, 0x3feef1a7373aa9cb, 0xbc9907f81b512d8e, 0x3feeecae6d05d866,
    0xbc71d1e83e9436d2, 0x3feee7db34e59ff7, 0xbc991919b3ce1b15, 0x3feee32dc313a8e5,
    0x3c859f48a72a4c6d, 0x3feedea64c123422, 0xbc9312607a28698a, 0x3feeda4504ac801c,
    0xbc58a78f4817895b, 0x3feed60a21f72e2a, 0xbc7c2c9b67499a1b, 0x3feed1f5d950a897,
    0x3c4363ed60c2ac11, 0x3feece086061892d, 0x3c9666093b0664ef, 0x3feeca41ed1d0057,
    0x3c6ecce1daa10379, 0x3feec6a2b5c13cd0, 0x3c93ff8e3f0f1230, 0x3feec32af0d7d3de,
    0x3c7690cebb7aafb0, 0x3feebfdad5362a27, 0x3c931dbdeb54e077, 0x3feebcb299fddd0d,
    0xbc8f94340071a38e, 0x3feeb9b2769d2ca7, 0xbc87deccdc93a349, 0x3feeb6daa2cf6642,
    0xbc78dec6bd0f385f, 0x3feeb42b569d4f82, 0xbc861246ec7b5cf6, 0x3feeb1a4ca5d920f,
    0x3c93350518fdd78e, 0x3feeaf4736b527da, 0x3c7b98b72f8a9b05, 0x3feead12d497c7fd,
    0x3c9063e1e21c5409, 0x3feeab07dd485429, 0x3c34c7855019c6ea, 0x3feea9268a5946b7,
    0x3c9432e62b64c035, 0x3feea76f15ad2148, 0xbc8ce44a6199769f, 0x3feea5e1b976dc09,
    0xbc8c33c53bef4da8, 0x3feea47eb03a5585, 0xbc845378892be9ae, 0x3feea34634ccc320,
    0xbc93cedd78565858, 0x3feea23882552225, 0x3c5710aa807e1964, 0x3feea155d44ca973,
    0xbc93b3efbf5e2228, 0x3feea09e667f3bcd, 0xbc6a12ad8734b982, 0x3feea012750bdabf,
    0xbc6367efb86da9ee, 0x3fee9fb23c651a2f, 0xbc80dc3d54e08851, 0x3fee9f7df9519484,
    0xbc781f647e5a3ecf, 0x3fee9f75e8ec5f74, 0xbc86ee4ac08b7db0, 0x3fee9f9a48a58174,
    0xbc8619321e55e68a, 0x3fee9feb564267c9, 0x3c909ccb5e09d4d3, 0x3feea0694fde5d3f,
    0xbc7b32dcb94da51d, 0x3feea11473eb0187, 0x3c94ecfd5467c06b, 0x3feea1ed0130c132,
    0x3c65ebe1abd66c55, 0x3feea2f336cf4e62, 0xbc88a1c52fb3cf42, 0x3feea427543e1a12,
    0xbc9369b6f13b3734, 0x3feea589994cce13, 0xbc805e843a19ff1e, 0x3feea71a4623c7ad,
    0xbc94d450d872576e, 0x3feea8d99b4492ed, 0x3c90ad675b0e8a00, 0x3feeaac7d98a6699,
    0x3c8db72fc1f0eab4, 0x3feeace5422aa0db, 0xbc65b6609cc5e7ff, 0x3feeaf3216b5448c,
    0x3c7bf68359f35f44, 0x3feeb1ae99157736, 0xbc93091fa71e3d83, 0x3feeb45b0b91ffc6,
    0xbc5da9b88b6c1e29, 0x3feeb737b0cdc5e5, 0xbc6c23f97c90b959, 0x3feeba44cbc8520f,
    0xbc92434322f4f9aa, 0x3feebd829fde4e50, 0xbc85ca6cd7668e4b, 0x3feec0f170ca07ba,
    0x3c71affc2b91ce27, 0x3feec49182a3f090, 0x3c6dd235e10a73bb, 0x3feec86319e32323,
    0xbc87c50422622263, 0x3feecc667b5de565, 0x3c8b1c86e3e231d5, 0x3feed09bec4a2d33,
    0xbc91bbd1d3bcbb15, 0x3feed503b23e255d, 0x3c90cc319cee31d2, 0x3feed99e1330b358,
    0x3c8469846e735ab3, 0x3feede6b5579fdbf, 0xbc82dfcd978e9db4, 0x3feee36bbfd3f37a,
    0x3c8c1a7792cb3387, 0x3feee89f995ad3ad, 0xbc907b8f4ad1d9fa, 0x3feeee07298db666,
    0xbc55c3d956dcaeba, 0x3feef3a2b84f15fb, 0xbc90a40e3da6f640, 0x3feef9728de5593a,
    0xbc68d6f438ad9334, 0x3feeff76f2fb5e47, 0xbc91eee26b588a35, 0x3fef05b030a1064a,
    0x3c74ffd70a5fddcd, 0x3fef0c1e904bc1d2, 0xbc91bdfbfa9298ac, 0x3fef12c25bd71e09,
    0x3c736eae30af0cb3, 0x3fef199bdd85529c, 0x3c8ee3325c9ffd94, 0x3fef20ab5fffd07a,
    0x3c84e08fd10959ac, 0x3fef27f12e57d14b, 0x3c63cdaf384e1a67, 0x3fef2f6d9406e7b5,
    0x3c676b2c6c921968, 0x3fef3720dcef9069, 0xbc808a1883ccb5d2, 0x3fef3f0b555dc3fa,
    0xbc8fad5d3ffffa6f, 0x3fef472d4a07897c, 0xbc900dae3875a949, 0x3fef4f87080d89f2,
    0x3c74a385a63d07a7, 0x3fef5818dcfba487, 0xbc82919e2040220f, 0x3fef60e316c98398,
    0x3c8e5a50d5c192ac, 0x3fef69e603db3285, 0x3c843a59ac016b4b, 0x3fef7321f301b460,
    0xbc82d52107b43e1f, 0x3fef7c97337b9b5f, 0xbc892ab93b470dc9, 0x3fef864614f5a129,
    0x3c74b604603a88d3, 0x3fef902ee78b3ff6, 0x3c83c5ec519d7271, 0x3fef9a51fbc74c83,
    0xbc8ff7128fd391f0, 0x3fefa4afa2a490da, 0xbc8dae98e223747d, 0x3fefaf482d8e67f1,
    0x3c8ec3bc41aa2008, 0x3fefba1bee615a27, 0x3c842b94c3a9eb32, 0x3fefc52b376bba97,
    0x3c8a64a931d185ee, 0x3fefd0765b6e4540, 0xbc8e37bae43be3ed, 0x3fefdbfdad9cbe14,
    0x3c77893b4d91cd9d, 0x3fefe7c1819e90d8, 0x3c5305c14160cc89, 0x3feff3c22b8f71f1,
};

// Joins 2^(k/N), built from the table, with exp(r) - 1 from a short polynomial, returning scale +
// scale * tmp so that only the small correction term is scaled and added.
double musl_exp(double x) {
    constexpr double inv_ln2_n = from_bits(0x40671547652b82fe);
    constexpr double shift = from_bits(0x4338000000000000);
    constexpr double neg_ln2_hi_n = from_bits(0xbf762e42fefa0000);
    constexpr double neg_ln2_lo_n = from_bits(0xbd0cf79abc9e3b3a);
    constexpr double c2 = from_bits(0x3fdffffffffffdbd);
    constexpr double c3 = from_bits(0x3fc555555555543c);
    constexpr double c4 = from_bits(0x3fa55555cf172b91);
    constexpr double c5 = from_bits(0x3f81111167a4d017);

    // 2^-54 <= |x| < 512: outside, musl takes paths erf never needs.
    const std::uint32_t abstop = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 52) & 0x7ff;
    // A single unsigned compare checks both bounds. An exponent field below 0x3c9 makes the
    // subtraction wrap to a huge value, and one at or above 0x3c9 + 0x3f lands outside the window
    // too; both cases go to fault.
    if (abstop - 0x3c9u >= 0x3fu) fault("erf: exponential argument out of range");

    // Adding shift and reading the bits rounds x * N / ln2 to the nearest integer k, which is left
    // in the low bits of ki. Subtracting shift again leaves k as a double.
    double kd = inv_ln2_n * x + shift;
    const std::uint64_t ki = std::bit_cast<std::uint64_t>(kd);
    kd -= shift;
    // Forms r = x - k ln2/N with ln2/N split into high and low parts. This keeps the reduced
    // argument accurate although k times ln2/N is not exactly representable.
    const double r = x + kd * neg_ln2_hi_n + kd * neg_ln2_lo_n;
    // Each table slot is a (tail, bits) pair, so k mod 128 is doubled to index it. ki % 128 takes
    // k's low seven bits, which picks the right slot for negative k as well.
    const std::size_t idx = 2 * static_cast<std::size_t>(ki % 128);
    // Adding ki << 45 to the stored bits puts floor(k/128) into the exponent field and cancels the
    // k << 45 that the table entries had taken off. sbits is then the bit pattern of 2^(k/N).
    const std::uint64_t top = ki << 45;
    const double tail = std::bit_cast<double>(kExpTable[idx]);
    const std::uint64_t sbits = kExpTable[idx + 1] + top;
    const double r2 = r * r;
    // tmp is a polynomial in r whose linear term is r itself, plus the table's tail correction for
    // 2^(k/N).
    const double tmp = tail + r + r2 * (c2 + r * c3) + r2 * r2 * (c4 + r * c5);
    const double scale = std::bit_cast<double>(sbits);
    return scale + scale * tmp;
}

// The upper 32 bits hold the sign, the exponent and the top 20 fraction bits. For non-negative
// doubles their integer order follows value order, which lets erf and erfc2 test magnitudes
// against integer thresholds.
std::uint32_t high_word(double x) {
    return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
}

// For 0.84375 <= |x| < 1.25, erf(|x|) is erx plus p/q in s = |x| - 1, so erfc is 1 - erx - p/q.
// erf then subtracts this from 1 again.
double erfc1(double x) {
    const double s = std::fabs(x) - 1.0;
    const double p = pa0 + s * (pa1 + s * (pa2 + s * (pa3 + s * (pa4 + s * (pa5 + s * pa6)))));
    const double q = 1.0 + s * (qa1 + s * (qa2 + s * (qa3 + s * (qa4 + s * (qa5 + s * qa6)))));
    return 1.0 - erx - p / q;
}

// erfc(|x|) for 0.84375 <= |x| < 6; ix is the high word of |x|.
double erfc2(std::uint32_t ix, double x) {
    // Below 1.25 the short-range formula in erfc1 applies, so erfc2 alone covers 0.84375 to 6 for
    // erf.
    if (ix < 0x3ff40000) return erfc1(x);  // |x| < 1.25

    x = std::fabs(x);
    const double s = 1.0 / (x * x);
    double r;
    double q;
    // Each side of 1/0.35 has its own numerator r and denominator q, both polynomials in s = 1/x².
    if (ix < 0x4006db6d) {  // |x| < 1/0.35
        r = ra0 + s * (ra1 + s * (ra2 + s * (ra3 + s * (ra4 + s * (ra5 + s * (ra6 + s * ra7))))));
        q = 1.0 +
            s * (sa1 + s * (sa2 + s * (sa3 + s * (sa4 + s * (sa5 + s * (sa6 + s * (sa7 + s * sa8)))))));
    } else {
        r = rb0 + s * (rb1 + s * (rb2 + s * (rb3 + s * (rb4 + s * (rb5 + s * rb6)))));
        q = 1.0 + s * (sb1 + s * (sb2 + s * (sb3 + s * (sb4 + s * (sb5 + s * (sb6 + s * sb7))))));
    }
    // z is x with the low word cleared, so that z*z is exact.
    const double z = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0xFFFFFFFF00000000ull);
    // The exponent -x² - 0.5625 + r/q is split into -z² - 0.5625 and the small remainder (z - x)(z
    // + x) + r/q. The large square then enters without rounding, and only the small part carries
    // rounding error.
    return musl_exp(-z * z - 0.5625) * musl_exp((z - x) * (z + x) + r / q) / x;
}

}  // namespace

double erf(double x) {
    std::uint32_t ix = high_word(x);
    const bool negative = (ix >> 31) != 0;
    // Bit 31 of the high word is the sign. Clearing it leaves the high word of |x| for every range
    // test below.
    ix &= 0x7fffffff;
    // The exponent field is all ones only for infinities and NaN. Then 1/x is +0 for +inf, giving
    // 1 + 0 = 1, and -0 for -inf, giving -1 + -0 = -1, while NaN propagates as NaN.
    if (ix >= 0x7ff00000) {
        // erf(NaN) = NaN, erf(+-inf) = +-1
        return (1.0 - 2.0 * (negative ? 1.0 : 0.0)) + 1.0 / x;
    }
    if (ix < 0x3feb0000) {  // |x| < 0.84375
        // Here erf(x) is x plus x times a constant. Scaling by 8 before and by 0.125 after keeps
        // that product off the subnormal range. For the smallest subnormal the result is x itself,
        // as the tests expect.
        if (ix < 0x3e300000) {
            // |x| < 2^-28; the scaling avoids underflow.
            return 0.125 * (8.0 * x + efx8 * x);
        }
        const double z = x * x;
        const double r = pp0 + z * (pp1 + z * (pp2 + z * (pp3 + z * pp4)));
        const double s = 1.0 + z * (qq1 + z * (qq2 + z * (qq3 + z * (qq4 + z * qq5))));
        const double y = r / s;
        // erf(x) is x(1 + r/s), evaluated as x + x*y so the small correction y is added to x
        // directly rather than through 1 + y.
        return x + x * y;
    }
    double y;
    if (ix < 0x40180000) {  // |x| < 6
        // Between 0.84375 and 6, erf(|x|) is 1 - erfc(|x|).
        y = 1.0 - erfc2(ix, x);
    } else {
        // In round-to-nearest, 1 - 2^-1022 rounds to exactly 1.0, so 6 and 30 give 1 and -7.5
        // gives -1.
        y = 1.0 - 0x1p-1022;
    }
    // The magnitude result takes x's sign back, so on this path erf(-x) is the exact negation of
    // erf(x).
    return negative ? -y : y;
}

}  // namespace brimsel_core::scale
