#include <brimsel_core/scale/m_scale_bound.hpp>

#include <cmath>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include <brimsel_core/rho/rho.hpp>
#include <brimsel_core/scale/s_scale.hpp>

namespace {

using brimsel_core::rho::TukeyBiweight;
using brimsel_core::scale::SScale;

struct Sample {
    const char* name;
    std::vector<double> values;
};

std::vector<Sample> samples() {
    std::mt19937_64 rng(11);
    std::normal_distribution<double> normal;
    std::vector<Sample> out;
    for (const double unit : {1.0, 1e-200, 1e200, 3e-300}) {
        for (const std::size_t n : {3u, 10u, 101u, 2000u}) {
            std::vector<double> v(n);
            for (std::size_t i = 0; i < n; ++i) v[i] = unit * (normal(rng) + (i % 7 == 0 ? 30.0 : 0.0));
            out.push_back({"gaussian with outliers", v});
            for (double& e : v) e = unit * std::round(e / unit);
            out.push_back({"rounded", v});
        }
    }
    return out;
}

// The search drops a start on the strength of at_least alone, so the one
// thing that must never happen is a true answer for a bound above what the
// M-scale computation returns.
TEST(MScaleBoundTest, NeverClaimsABoundAboveTheComputedScale) {
    const TukeyBiweight tukey(1.547);
    const double sup = *tukey.rho_sup();
    int proven_below = 0;
    for (const auto& sample : samples()) {
        const std::span<const double> data(sample.values);
        for (const double delta : {0.5 * sup, 0.1 * sup, 0.9 * sup}) {
            for (const double tol : {0.0, 1e-12, 1e-8, 1e-3, 0.05, 0.1}) {
                const SScale<TukeyBiweight> mscale(tukey, delta, tol, 200);
                const auto s = mscale.scale(data);
                if (!s.ok()) continue;
                for (const double above :
                     {std::nextafter(*s, HUGE_VAL), *s * (1.0 + 1e-12), *s * (1.0 + 1e-6), *s * 1.01, *s * 2.0}) {
                    EXPECT_FALSE(mscale.at_least(data, above))
                        << sample.name << " n " << data.size() << " delta " << delta << " tol " << tol;
                }
                proven_below += mscale.at_least(data, *s * 0.9) ? 1 : 0;
            }
        }
    }
    // And it is not vacuous: well below the scale it usually holds for the
    // samples of ordinary size (the far-scaled ones are outside its guards).
    EXPECT_GT(proven_below, 40);
}

TEST(MScaleBoundTest, SureFailuresCountAsProvenAndOtherLossesProveNothing) {
    const TukeyBiweight tukey(1.547);
    const double delta = *tukey.rho_sup() * 0.5;
    const std::vector<double> spread{1.0, -2.0, 3.5, 0.25, -7.0};
    EXPECT_TRUE(SScale<TukeyBiweight>(tukey, delta, 1e-8, 100).at_least(spread, 0.1));
    EXPECT_TRUE(SScale<TukeyBiweight>(tukey, delta, 1e-8, 0).at_least(spread, 1e300));
    EXPECT_TRUE(SScale<TukeyBiweight>(tukey, delta, 1e-8, 100).at_least(std::vector<double>{}, 1.0));
    // Beyond the guards nothing is claimed: a loose tolerance, or a nonzero
    // value so small that the starting MAD might be subnormal.
    EXPECT_FALSE(SScale<TukeyBiweight>(tukey, delta, 0.5, 100).at_least(spread, 1e-3));
    std::vector<double> tiny = spread;
    tiny.push_back(1e-300);
    EXPECT_FALSE(SScale<TukeyBiweight>(tukey, delta, 1e-8, 100).at_least(tiny, 0.1));
    const brimsel_core::rho::Welsch welsch(2.11);
    EXPECT_FALSE(SScale<brimsel_core::rho::Welsch>(welsch, *welsch.rho_sup() * 0.5, 1e-8, 100).at_least(spread, 1e-3));
}

}  // namespace
