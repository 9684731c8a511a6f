/*
 * Sums the biweight ρ(xᵢ/s) four elements at a time in vector lanes and finishes the remainder
 * with scalar code. Each lane's value goes into one scalar sum in index order, so the result
 * matches the scalar loop bit for bit. The same inlined pass is built twice, for the baseline and
 * with AVX2 enabled. tukey_rho_sum picks between the two builds from a processor probe that is
 * cached on first use.
 */
#include <brimsel_core/scale/rho_sum.hpp>

#include <cmath>
#include <cstring>

namespace brimsel_core::scale {

namespace {

// Four lanes: two SSE2 registers on the baseline, one AVX2 register where the
// processor has it.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;

[[gnu::always_inline]] inline double tukey_pass(double c, std::span<const double> x, double s) {
    const double top = (c * c) / 6.0;
    const std::size_t n = x.size();
    const double* data = x.data();
    const Lanes sv = {s, s, s, s};
    const Lanes cv = {c, c, c, c};
    const Lanes topv = {top, top, top, top};
    const Lanes one = {1.0, 1.0, 1.0, 1.0};
    // Starting at -0.0 leaves an empty sample's sum at -0.0 and adds nothing to the first term, as
    // in the generic rho_sum.
    double sum = -0.0;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        Lanes v;
        // memcpy loads four doubles without requiring the span to be aligned.
        std::memcpy(&v, data + i, sizeof v);
        const Lanes r = v / sv;
        const Lanes u = r / cv;
        const Lanes t = one - u * u;
        const Lanes inside = topv * (one - t * t * t);
        // |r| ≤ c, false for NaN as in the scalar test.
        const Lanes magnitude = r < 0.0 ? -r : r;
        const Lanes rho = magnitude <= cv ? inside : topv;
        // Adding lane by lane, not by a vector reduction, keeps the single chain of additions in
        // index order.
        sum += rho[0];
        sum += rho[1];
        sum += rho[2];
        sum += rho[3];
    }
    for (; i < n; ++i) {
        const double r = data[i] / s;
        const double u = r / c;
        const double t = 1.0 - u * u;
        sum += std::fabs(r) <= c ? top * (1.0 - t * t * t) : top;
    }
    return sum;
}

}  // namespace

namespace detail {

double tukey_rho_sum_baseline(double c, std::span<const double> x, double s) { return tukey_pass(c, x, s); }

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) double tukey_rho_sum_avx2(double c, std::span<const double> x, double s) {
    return tukey_pass(c, x, s);
}

bool has_avx2() {
    // The probe also checks that the system saves the wide registers.
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}
#else
double tukey_rho_sum_avx2(double c, std::span<const double> x, double s) { return tukey_pass(c, x, s); }

bool has_avx2() { return false; }
#endif

}  // namespace detail

double tukey_rho_sum(double c, std::span<const double> x, double s) {
    return detail::has_avx2() ? detail::tukey_rho_sum_avx2(c, x, s) : detail::tukey_rho_sum_baseline(c, x, s);
}

}  // namespace brimsel_core::scale
