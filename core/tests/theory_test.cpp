#include <brimsel_core/theory/theory.hpp>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <brimsel_core/rho/rho.hpp>

namespace {

using namespace brimsel_core;
using namespace brimsel_core::rho;
using namespace brimsel_core::theory;

TEST(TheoryTest, VarianceAndEfficiencyOfTheLossFamilies) {
    struct Case {
        std::string name;
        std::shared_ptr<const RhoFunction> loss;
        double variance;
        double efficiency;
        double tolerance;
    };
    const std::vector<Case> cases = {
        {"least squares", std::make_shared<LeastSquares>(), 1.0, 1.0, 1e-14},
        {"huber 1.345", std::make_shared<Huber>(1.345), 1.0524, 0.9502, 5e-5},
        {"tukey 4.685", std::make_shared<TukeyBiweight>(4.685), 1.0526, 0.9500, 5e-5},
        // psi = sign, integrated by the same rule: not pi / 2.
        {"l1", std::make_shared<L1>(), 1.5607, 0.6407, 5e-5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double variance = asymptotic_variance(*c.loss, kQuadratureNodes);
        const double efficiency = gaussian_efficiency(*c.loss, kQuadratureNodes);
        EXPECT_NEAR(variance, c.variance, c.tolerance);
        EXPECT_NEAR(efficiency, c.efficiency, c.tolerance);
        EXPECT_EQ(efficiency, 1.0 / variance);
    }
}

TEST(TheoryTest, ExpectedScoreDerivative) {
    EXPECT_NEAR(expect_psi_prime(LeastSquares{}, kQuadratureNodes), 1.0, 1e-14);
    // E[psi'] of Huber is P(|Z| <= k) = erf(k / sqrt 2); the kink of psi at k
    // costs the rule about three digits.
    EXPECT_NEAR(expect_psi_prime(Huber(1.345), kQuadratureNodes), 0.8213747654313257, 2e-3);
    // Stein's identity: L1's psi' is zero almost everywhere, E[Z sign Z] is not.
    EXPECT_NEAR(expect_psi_prime(L1{}, kQuadratureNodes), std::sqrt(2.0 / 3.141592653589793), 1e-2);
}

TEST(TheoryTest, InfluenceFunction) {
    const LeastSquares ls;
    const InfluenceFunction identity = influence_function(ls, kQuadratureNodes);
    for (double x : {-3.0, 0.5, 10.0}) EXPECT_NEAR(identity(x), x, 1e-14 * std::fabs(x));
    EXPECT_EQ(identity(0.0), 0.0);

    Huber huber(1.345);
    const InfluenceFunction f = influence_function(huber, kQuadratureNodes);
    const double e = expect_psi_prime(huber, kQuadratureNodes);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(f.expect_psi_prime()), std::bit_cast<std::uint64_t>(e));
    EXPECT_EQ(&f.loss(), &huber);
    EXPECT_EQ(f(100.0), 1.345 / e);
    EXPECT_EQ(f(-0.5), -0.5 / e);
    // It refers to the loss rather than copying it.
    huber.k = 2.0;
    EXPECT_EQ(f(100.0), 2.0 / e);
}

// A loss that is all score: psi is a fixed value everywhere.
struct ConstantScore final : RhoFunction {
    double value;
    explicit ConstantScore(double value) : value(value) {}
    double rho(double r) const override { return value * r; }
    double psi(double) const override { return value; }
    double weight(double) const override { return 1.0; }
    double psi_prime(double) const override { return 0.0; }
    double tuning() const override { return value; }
    bool is_redescending() const override { return false; }
    std::optional<double> rho_sup() const override { return std::nullopt; }
};

TEST(TheoryTest, ZeroDenominatorsAreReturnedNotReported) {
    // psi = 0: E[psi^2] / E[Z psi]^2 = 0 / 0.
    const ConstantScore zero(0.0);
    EXPECT_TRUE(std::isnan(asymptotic_variance(zero, kQuadratureNodes)));
    EXPECT_TRUE(std::isnan(gaussian_efficiency(zero, kQuadratureNodes)));
    EXPECT_TRUE(std::isnan(influence_function(zero, 4)(1.0)));

    // The one-point rule has its node at 0: E[Z psi] = 0 while E[psi^2] = 1.
    const ConstantScore one(1.0);
    EXPECT_EQ(asymptotic_variance(one, 1), std::numeric_limits<double>::infinity());
    EXPECT_EQ(gaussian_efficiency(one, 1), 0.0);
    EXPECT_EQ(influence_function(one, 1)(3.0), std::numeric_limits<double>::infinity());
}

TEST(TheoryTest, ExpectedScoreDerivativeSumsFromNegativeZero) {
    // (0 * 1) * -0 is -0; only a sum started at -0.0 keeps the sign.
    const ConstantScore negative_zero(-0.0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(expect_psi_prime(negative_zero, 1)), std::bit_cast<std::uint64_t>(-0.0));
}

}  // namespace
