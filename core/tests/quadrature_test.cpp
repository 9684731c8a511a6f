/*
 * Tests gauss_hermite rules for the standard normal. It checks node and weight counts, the
 * closed-form one-, two- and three-node rules, ordering, symmetry, positive weights summing to 1,
 * exact low moments, the extremes of the 128-node rule, and the cached copy. Weights sum to 1 and
 * normal_moment gives the targets, so the rules integrate against the normal density. Zero nodes
 * must throw InternalFault with a fixed message.
 */
#include <brimsel_core/theory/quadrature.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <cmath>
#include <string>
#include <vector>

#include <brimsel_core/fault.hpp>

namespace {

using brimsel_core::InternalFault;
using brimsel_core::theory::gauss_hermite;
using brimsel_core::theory::GaussHermiteRule;

TEST(GaussHermiteTest, ZeroNodesIsAnInternalFault) {
    try {
        (void)gauss_hermite(0);
        // This line is reached only if gauss_hermite(0) returns instead of throwing.
        FAIL() << "no fault";
    } catch (const InternalFault& fault) {
        // The message is compared exactly.
        EXPECT_EQ(fault.message(), "gauss_hermite requires n >= 1");
    }
}

TEST(GaussHermiteTest, SmallRules) {
    const GaussHermiteRule one = gauss_hermite(1);
    ASSERT_EQ(one.nodes.size(), 1u);
    ASSERT_EQ(one.weights.size(), 1u);
    EXPECT_EQ(one.nodes[0], 0.0);
    EXPECT_EQ(one.weights[0], 1.0);

    const double eps = 1e-15;
    const GaussHermiteRule two = gauss_hermite(2);
    ASSERT_EQ(two.nodes.size(), 2u);
    // Nodes at ±1 with weight 1/2 each reproduce E[Z^2] = 1.
    EXPECT_NEAR(two.nodes[0], -1.0, eps);
    EXPECT_NEAR(two.nodes[1], 1.0, eps);
    EXPECT_NEAR(two.weights[0], 0.5, eps);
    EXPECT_NEAR(two.weights[1], 0.5, eps);

    const GaussHermiteRule three = gauss_hermite(3);
    ASSERT_EQ(three.nodes.size(), 3u);
    // The tolerance is doubled because a node near 1.73 has a larger ulp than one near 1.
    EXPECT_NEAR(three.nodes[0], -std::sqrt(3.0), 2 * eps);
    EXPECT_NEAR(three.nodes[1], 0.0, eps);
    EXPECT_NEAR(three.nodes[2], std::sqrt(3.0), 2 * eps);
    EXPECT_NEAR(three.weights[0], 1.0 / 6.0, eps);
    EXPECT_NEAR(three.weights[1], 2.0 / 3.0, eps);
    EXPECT_NEAR(three.weights[2], 1.0 / 6.0, eps);
}

// E[Z^m] under the standard normal: 0 for odd m, (m - 1)!! for even m.
double normal_moment(int m) {
    // Odd moments vanish by symmetry.
    if (m % 2 == 1) return 0.0;
    double value = 1.0;
    // For m = 6 the loop multiplies 5 * 3 = 15; for m = 0 and m = 2 it does not run and returns 1.
    for (int j = m - 1; j > 1; j -= 2) value *= j;
    return value;
}

TEST(GaussHermiteTest, RulesAreOrderedSymmetricAndExactForPolynomials) {
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 16u, 33u, 64u, 100u, 128u}) {
        SCOPED_TRACE(n);
        const GaussHermiteRule rule = gauss_hermite(n);
        ASSERT_EQ(rule.nodes.size(), n);
        ASSERT_EQ(rule.weights.size(), n);
        double total = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                EXPECT_LT(rule.nodes[i - 1], rule.nodes[i]);
            }
            // Node i mirrors node n - 1 - i. The tolerance scales with magnitude because the outer
            // nodes of large rules exceed 20.
            const double mirror = rule.nodes[n - 1 - i];
            EXPECT_NEAR(rule.nodes[i], -mirror, 1e-13 * std::max(1.0, std::fabs(mirror)));
            EXPECT_GT(rule.weights[i], 0.0);
            total += rule.weights[i];
        }
        // Eight ulps of 1 allow for rounding when summing up to 128 weights.
        EXPECT_NEAR(total, 1.0, 8 * 0x1p-52);
        // Exact up to degree 2n - 1; checked up to degree 7.
        const int max_degree = static_cast<int>(std::min<std::size_t>(2 * n - 1, 7));
        for (int m = 0; m <= max_degree; ++m) {
            double sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) sum += rule.weights[i] * std::pow(rule.nodes[i], m);
            const double expected = normal_moment(m);
            // The tolerance is relative once the expected moment exceeds 1; at m = 6 it is 15.
            EXPECT_NEAR(sum, expected, 1e-13 * std::max(1.0, expected)) << "degree " << m;
        }
    }
}

TEST(GaussHermiteTest, Rule128) {
    const GaussHermiteRule rule = gauss_hermite(128);
    EXPECT_NEAR(rule.nodes.front(), -21.626, 1e-3);
    EXPECT_NEAR(rule.nodes.back(), 21.626, 1e-3);
    // The outermost weight must lie within a decade of 1e-102: tiny, but not flushed to zero.
    EXPECT_GT(rule.weights.front(), 1e-103);
    EXPECT_LT(rule.weights.front(), 1e-101);
    // These are E[Z^0], E[Z^2], E[Z^4] and E[Z^6], checked by relative error.
    const double expected[] = {1.0, 1.0, 3.0, 15.0};
    for (int j = 0; j < 4; ++j) {
        double sum = 0.0;
        for (std::size_t i = 0; i < 128; ++i) sum += rule.weights[i] * std::pow(rule.nodes[i], 2 * j);
        EXPECT_LT(std::fabs(sum - expected[j]) / expected[j], 1e-14) << "Z^" << 2 * j;
    }
}

}  // namespace

TEST(GaussHermiteTest, CachedRuleIsTheComputedRuleAndIsKept) {
    for (std::size_t n : {1u, 7u, 128u}) {
        const GaussHermiteRule fresh = gauss_hermite(n);
        const GaussHermiteRule& cached = brimsel_core::theory::cached_gauss_hermite(n);
        // Elementwise comparison of the fresh and cached rules for each n.
        EXPECT_SAME_ELEMENTS(fresh.nodes, cached.nodes);
        EXPECT_SAME_ELEMENTS(fresh.weights, cached.weights);
        // A second call returns the same address, so each n keeps one stored rule.
        EXPECT_EQ(&cached, &brimsel_core::theory::cached_gauss_hermite(n));
    }
}
