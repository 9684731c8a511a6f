/*
 * Checks rho_sum on Tukey biweight losses bit for bit against plain_sum, a left-to-right scalar
 * sum. The dispatching entry point and both detail builds are each run over every length from 0 to
 * 13, over awkward edge values, and over mixed random samples. It also checks that an empty sum is
 * -0.0 for two losses. A final test wraps a std::variant of losses with a visit member and expects
 * the pass to run on the held alternative.
 */
#include <brimsel_core/scale/rho_sum.hpp>

#include <cmath>
#include <limits>
#include <random>
#include <span>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel_core/rho/rho.hpp>

namespace {

using brimsel_core::rho::TukeyBiweight;
using brimsel_core::scale::rho_sum;
using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// The oracle: ρ as the loss defines it, one element at a time, in order.
template <class L>
double plain_sum(const L& loss, const std::vector<double>& x, double s) {
    // Starting at -0.0 keeps a sum of negative zeros negative and makes the empty sum -0.0; a +0.0
    // start would turn -0 into +0.
    double sum = -0.0;
    for (const double v : x) sum += loss.rho(v / s);
    return sum;
}

// These are signed zeros, NaNs of both signs, infinities, the cutoff c * s with its neighbour one
// ulp to either side, subnormals, extremes and ordinary residuals.
std::vector<double> awkward_values(double c, double s) {
    const double denorm = std::numeric_limits<double>::denorm_min();
    return {0.0,
            -0.0,
            kNaN,
            -kNaN,
            kInf,
            -kInf,
            c * s,
            -(c * s),
            std::nextafter(c * s, kInf),
            std::nextafter(c * s, 0.0),
            denorm,
            -denorm,
            1e-300,
            1e300,
            -1e300,
            0.5 * s,
            3.0 * s,
            -2.0 * s,
            1e-8 * s};
}

// The dispatched pass and both of its builds (the AVX2 one where this
// processor runs it) against the oracle.
void expect_every_build(const TukeyBiweight& loss, const std::vector<double>& x, double s) {
    namespace detail = brimsel_core::scale::detail;
    const std::span<const double> view(x);
    const double want = plain_sum(loss, x, s);
    // The message names c, s and n so that a failure points at the case.
    EXPECT_SAME(want, rho_sum(loss, view, s)) << "c " << loss.c << " s " << s << " n " << x.size();
    EXPECT_SAME(want, detail::tukey_rho_sum_baseline(loss.c, view, s));
    // When has_avx2() is false, only the baseline and the dispatched pass are checked.
    if (detail::has_avx2()) {
        EXPECT_SAME(want, detail::tukey_rho_sum_avx2(loss.c, view, s));
    }
}

TEST(RhoSumTest, BiweightLanesMatchTheScalarLossBitForBit) {
    // A fixed seed keeps the samples the same on every run.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal;
    for (const double c : {1.547, 4.685, 0.1}) {
        const TukeyBiweight loss(c);
        for (const double s : {1.0, 0.37, 2.5e-3, 1e5}) {
            // Every length up to a few vectors, so that each tail length runs.
            for (std::size_t n = 0; n <= 13; ++n) {
                std::vector<double> x(n);
                // Scaling by s * c makes v / s a normal draw times c, so residuals fall on both
                // sides of the cutoff.
                for (double& v : x) v = normal(rng) * s * c;
                expect_every_build(loss, x, s);
            }
            std::vector<double> x = awkward_values(c, s);
            // Every third draw is ten times wider, so many residuals land far outside the cutoff.
            for (int k = 0; k < 500; ++k) x.push_back(normal(rng) * s * (k % 3 == 0 ? 10.0 : 1.0));
            expect_every_build(loss, x, s);
            // The 19 awkward values alone fall into different lane and tail positions than when
            // followed by the random ones.
            expect_every_build(loss, awkward_values(c, s), s);
        }
    }
}

TEST(RhoSumTest, SumStartsFromNegativeZero) {
    const std::vector<double> none;
    // An empty span must give -0.0, not +0.0.
    EXPECT_SAME(-0.0, rho_sum(TukeyBiweight(1.547), std::span<const double>(none), 1.0));
    EXPECT_SAME(-0.0, rho_sum(brimsel_core::rho::Welsch(2.11), std::span<const double>(none), 1.0));
}

// A closed sum of losses, as the bindings keep one: the pass runs on the held
// alternative.
struct Either {
    std::variant<TukeyBiweight, brimsel_core::rho::Hampel> loss;
    template <class F>
    decltype(auto) visit(F&& f) const {
        // The functor is forwarded into std::visit, so rho_sum reaches the active loss type.
        return std::visit(std::forward<F>(f), loss);
    }
};

TEST(RhoSumTest, ClosedSumsRunTheHeldLoss) {
    std::vector<double> x = awkward_values(1.547, 0.8);
    for (int k = 0; k < 40; ++k) x.push_back(0.1 * k - 2.0);
    const brimsel_core::rho::Hampel hampel(1.5, 3.5, 8.0);
    // The Hampel case uses three parameters; the sum must equal the scalar oracle exactly.
    EXPECT_SAME(plain_sum(hampel, x, 0.8), rho_sum(Either{hampel}, std::span<const double>(x), 0.8));
    const TukeyBiweight tukey(1.547);
    EXPECT_SAME(plain_sum(tukey, x, 0.8), rho_sum(Either{tukey}, std::span<const double>(x), 0.8));
}

}  // namespace
