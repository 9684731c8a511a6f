#include <brimsel_core/scale/rho_sum.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace brimsel_core::scale {

namespace {

// Four lanes: two SSE2 registers on the baseline, one AVX2 register where the
// processor has it.
using Lanes = double __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;

}  // namespace

__attribute__((target_clones("avx2", "default")))
double tukey_rho_sum(double c, std::span<const double> x, double s) {
    const double top = (c * c) / 6.0;
    const std::size_t n = x.size();
    const double* data = x.data();
    const Lanes sv = {s, s, s, s};
    const Lanes cv = {c, c, c, c};
    const Lanes topv = {top, top, top, top};
    const Lanes one = {1.0, 1.0, 1.0, 1.0};
    double sum = -0.0;
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        Lanes v;
        std::memcpy(&v, data + i, sizeof v);
        const Lanes r = v / sv;
        const Lanes u = r / cv;
        const Lanes t = one - u * u;
        const Lanes inside = topv * (one - t * t * t);
        // |r| ≤ c, false for NaN as in the scalar test.
        const Lanes magnitude = r < 0.0 ? -r : r;
        const Lanes rho = magnitude <= cv ? inside : topv;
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

}  // namespace brimsel_core::scale
