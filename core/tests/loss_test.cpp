/*
 * Checks the losses behind RhoFunction (least squares, L1, Huber, Tukey biweight, Cauchy, Welsch,
 * Andrews and Hampel) in four ways. It compares exact values at zero, at region boundaries and at
 * non-finite residuals. It checks metadata: tuning constant, redescending flag and supremum of
 * rho. It checks the argument validation of each create factory. It checks calculus identities
 * linking rho, psi, weight and psi_prime at points away from region edges. Every loss is held as a
 * shared pointer to the common interface, so one table can mix all of them.
 */
#include <brimsel_core/rho/rho.hpp>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brimsel_core;
using namespace brimsel_core::rho;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;
using tolvane_testing::Same;

// One residual r with the expected rho, psi, weight and psi_prime for one loss. All four are
// compared with Same, so NaN and signed-zero expectations count.
struct PointCase {
    std::string name;
    std::shared_ptr<const RhoFunction> loss;
    double r;
    double rho;
    double psi;
    double weight;
    double psi_prime;
};

// Copies a concrete loss into a shared pointer to RhoFunction, so losses of different types fit in
// one vector.
template <class L>
std::shared_ptr<const RhoFunction> make(L loss) {
    return std::make_shared<L>(loss);
}

std::vector<PointCase> point_cases() {
    const auto ls = make(LeastSquares{});
    const auto l1 = make(L1{});
    const double k = 1.345;
    const auto huber = make(Huber(k));
    const double tc = 4.685;
    const auto tukey = make(TukeyBiweight(tc));
    const double cc = 2.3849;
    const auto cauchy = make(Cauchy(cc));
    const double wc = 2.9846;
    const auto welsch = make(Welsch(wc));
    const double ac = 1.339;
    const auto andrews = make(Andrews(ac));
    const auto hampel = make(Hampel(2.0, 4.0, 8.0));
    // c squared over 6 is the constant Tukey's rho takes for every |r| >= c.
    const double tukey_sup = (tc * tc) / 6.0;
    // Worked Hampel (2, 4, 8) values: at r = 6, psi = a(c-|r|)/(c-b) = 2*2/4 = 1, weight = 1/6
    // (written 4/24), and psi_prime = -a/(c-b) = -0.5. For |r| >= 8, rho is the supremum
    // 0.5*a*(b+c-a) = 10. Huber at -2 clips psi to -k, giving weight k/2. Tukey, Andrews and
    // Hampel send NaN to their supremum.
    return {
        {"ls 3", ls, 3.0, 4.5, 3.0, 1.0, 1.0},
        {"ls -0", ls, -0.0, 0.0, -0.0, 1.0, 1.0},
        {"ls NaN", ls, kNaN, kNaN, kNaN, 1.0, 1.0},
        {"ls -inf", ls, -kInf, kInf, -kInf, 1.0, 1.0},

        {"l1 +0", l1, 0.0, 0.0, 0.0, 1.0, 0.0},
        {"l1 -0", l1, -0.0, 0.0, 0.0, 1.0, 0.0},
        {"l1 -2.5", l1, -2.5, 2.5, -1.0, 0.4, 0.0},
        {"l1 4", l1, 4.0, 4.0, 1.0, 0.25, 0.0},
        {"l1 NaN", l1, kNaN, kNaN, kNaN, kNaN, 0.0},
        {"l1 inf", l1, kInf, kInf, 1.0, 0.0, 0.0},
        {"l1 -inf", l1, -kInf, kInf, -1.0, 0.0, 0.0},

        {"huber 0", huber, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"huber -0", huber, -0.0, 0.0, -0.0, 1.0, 1.0},
        {"huber k", huber, k, (k * k) * 0.5, k, 1.0, 1.0},
        {"huber -2", huber, -2.0, (k * k) * (-0.5) + 2.0 * k, -k, k / 2.0, 0.0},
        {"huber NaN", huber, kNaN, kNaN, kNaN, 1.0, 0.0},
        {"huber inf", huber, kInf, kInf, k, 0.0, 0.0},
        {"huber -inf", huber, -kInf, kInf, -k, 0.0, 0.0},

        {"tukey 0", tukey, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"tukey c", tukey, tc, tukey_sup, 0.0, 0.0, -0.0},
        {"tukey 2c", tukey, 2.0 * tc, tukey_sup, 0.0, 0.0, 0.0},
        {"tukey NaN", tukey, kNaN, tukey_sup, 0.0, 0.0, 0.0},
        {"tukey -inf", tukey, -kInf, tukey_sup, 0.0, 0.0, 0.0},

        {"cauchy 0", cauchy, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"cauchy c", cauchy, cc, ((cc * cc) * 0.5) * std::log(2.0), cc / 2.0, 0.5, 0.0},
        {"cauchy NaN", cauchy, kNaN, kNaN, kNaN, kNaN, kNaN},
        {"cauchy inf", cauchy, kInf, kInf, kNaN, 0.0, kNaN},

        {"welsch 0", welsch, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"welsch NaN", welsch, kNaN, kNaN, kNaN, kNaN, kNaN},
        {"welsch inf", welsch, kInf, (wc * wc) * 0.5, kNaN, 0.0, kNaN},

        {"andrews 0", andrews, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"andrews -0", andrews, -0.0, 0.0, -0.0, 1.0, 1.0},
        {"andrews NaN", andrews, kNaN, (ac * ac) * 2.0, 0.0, 0.0, 0.0},
        {"andrews inf", andrews, kInf, (ac * ac) * 2.0, 0.0, 0.0, 0.0},
        {"andrews beyond", andrews, 5.0, (ac * ac) * 2.0, 0.0, 0.0, 0.0},

        {"hampel 0", hampel, 0.0, 0.0, 0.0, 1.0, 1.0},
        {"hampel -0", hampel, -0.0, 0.0, -0.0, 1.0, 1.0},
        {"hampel 1", hampel, 1.0, 0.5, 1.0, 1.0, 1.0},
        {"hampel a", hampel, 2.0, 2.0, 2.0, 1.0, 0.0},
        {"hampel -3", hampel, -3.0, 4.0, -2.0, 2.0 / 3.0, 0.0},
        {"hampel b", hampel, 4.0, 6.0, 2.0, 0.5, -0.5},
        {"hampel 6", hampel, 6.0, 9.0, 1.0, 4.0 / 24.0, -0.5},
        {"hampel -6", hampel, -6.0, 9.0, -1.0, 4.0 / 24.0, -0.5},
        {"hampel c", hampel, 8.0, 10.0, 0.0, 0.0, 0.0},
        {"hampel 9", hampel, 9.0, 10.0, 0.0, 0.0, 0.0},
        {"hampel -9", hampel, -9.0, 10.0, -0.0, 0.0, 0.0},
        {"hampel NaN", hampel, kNaN, 10.0, kNaN, 0.0, 0.0},
        {"hampel -inf", hampel, -kInf, 10.0, -0.0, 0.0, 0.0},
    };
}

// All four functions are evaluated at every point case; SCOPED_TRACE names the failing row.
TEST(LossTest, ValuesAtZeroBoundariesAndNonFiniteResiduals) {
    for (const auto& c : point_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_PRED_FORMAT2(Same, c.rho, c.loss->rho(c.r));
        EXPECT_PRED_FORMAT2(Same, c.psi, c.loss->psi(c.r));
        EXPECT_PRED_FORMAT2(Same, c.weight, c.loss->weight(c.r));
        EXPECT_PRED_FORMAT2(Same, c.psi_prime, c.loss->psi_prime(c.r));
    }
}

// Andrews' sine region ends at pi times c. The edge itself still counts as inside: psi_prime is
// about cos(pi) = -1 and the weight is nonzero. One ulp further out, psi_prime is 0 and rho equals
// its supremum 2c².
TEST(LossTest, AndrewsBoundaryIsInside) {
    const Andrews loss(1.339);
    const double edge = 3.141592653589793 * 1.339;
    EXPECT_LT(loss.psi_prime(edge), -0.99);
    EXPECT_NE(loss.weight(edge), 0.0);
    EXPECT_EQ(loss.psi_prime(std::nextafter(edge, kInf)), 0.0);
    EXPECT_EQ(loss.rho(std::nextafter(edge, kInf)), (1.339 * 1.339) * 2.0);
}

// Expected metadata for one loss; sup is nullopt for losses whose rho grows without bound.
struct MetadataCase {
    std::string name;
    std::shared_ptr<const RhoFunction> loss;
    double tuning;
    bool redescending;
    std::optional<double> sup;
};

TEST(LossTest, TuningRedescendingAndSupremum) {
    // Built from bits so the bit-exact comparison below has one fixed NaN to match.
    const double positive_quiet_nan = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
    const std::vector<MetadataCase> cases = {
        {"ls", make(LeastSquares{}), positive_quiet_nan, false, std::nullopt},
        {"l1", make(L1{}), positive_quiet_nan, false, std::nullopt},
        {"huber", make(Huber(1.345)), 1.345, false, std::nullopt},
        {"tukey", make(TukeyBiweight(4.685)), 4.685, true, (4.685 * 4.685) / 6.0},
        {"tukey s", make(TukeyBiweight(1.547)), 1.547, true, (1.547 * 1.547) / 6.0},
        {"cauchy", make(Cauchy(2.3849)), 2.3849, true, std::nullopt},
        {"welsch", make(Welsch(2.9846)), 2.9846, true, (2.9846 * 2.9846) * 0.5},
        {"andrews", make(Andrews(1.339)), 1.339, true, (1.339 + 1.339) * 1.339},
        {"hampel", make(Hampel(2.0, 4.0, 8.0)), 2.0, true, 10.0},
        {"hampel odd", make(Hampel(1.5, 3.5, 8.25)), 1.5, true, (0.5 * 1.5) * ((3.5 + 8.25) - 1.5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Bit-exact, so the NaN of the constant-free losses must be the positive quiet NaN.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(c.loss->tuning()), std::bit_cast<std::uint64_t>(c.tuning));
        EXPECT_EQ(c.loss->is_redescending(), c.redescending);
        // ASSERT stops the case before an empty optional would be dereferenced on the next lines.
        ASSERT_EQ(c.loss->rho_sup().has_value(), c.sup.has_value());
        if (c.sup) {
            // Expected suprema repeat each loss's own operand order. For example Andrews (c+c)*c,
            // and Hampel odd 0.5*1.5*(3.5+8.25-1.5) = 7.6875, so rounding matches under Same.
            EXPECT_PRED_FORMAT2(Same, *c.sup, *c.loss->rho_sup());
            // rho reaches its supremum at infinity.
            EXPECT_PRED_FORMAT2(Same, *c.sup, c.loss->rho(kInf));
            EXPECT_PRED_FORMAT2(Same, *c.sup, c.loss->rho(-kInf));
        }
    }
}

// For a one-constant loss, create must refuse zero of either sign, negatives, infinities and NaN.
// It must report invalid_tuning carrying the exact rejected value. Any positive finite value, even
// denorm_min, must be accepted and returned unchanged by tuning().
template <class L>
void expect_single_constant_validation() {
    const double refused[] = {0.0, -0.0, -1.0, -1e-300, kInf, -kInf, kNaN};
    for (double v : refused) {
        // Result<L> holds either the loss or a RobustError; ok() tells which.
        Result<L> made = L::create(v);
        ASSERT_FALSE(made.ok()) << v;
        EXPECT_TRUE(made.error() == RobustError::invalid_tuning(v)) << made.error().message();
    }
    const double accepted[] = {std::numeric_limits<double>::denorm_min(), 1.345, 1e300};
    for (double v : accepted) {
        Result<L> made = L::create(v);
        ASSERT_TRUE(made.ok()) << v;
        EXPECT_EQ(made->tuning(), v);
    }
}

TEST(LossTest, CreateValidatesTheConstant) {
    expect_single_constant_validation<Huber>();
    expect_single_constant_validation<TukeyBiweight>();
    expect_single_constant_validation<Cauchy>();
    expect_single_constant_validation<Welsch>();
    expect_single_constant_validation<Andrews>();
}

// The refused cases require 0 < a <= b < c with all three finite. {2,2,3} passes while {2,4,4}
// fails, so only b < c is strict. Whichever condition fails, even one on b or c, the error carries
// a.
TEST(LossTest, HampelCreateReportsAWhicheverConditionFails) {
    struct Case {
        double a, b, c;
    };
    const Case refused[] = {
        {1.0, 4.0, 3.0},  {2.0, 2.0, 2.0},  {2.0, 4.0, 4.0},   {2.0, 1.0, 8.0},    {0.0, 4.0, 8.0},
        {-0.0, 4.0, 8.0}, {-1.0, 4.0, 8.0}, {kNaN, 4.0, 8.0},  {kInf, kInf, kInf}, {2.0, kNaN, 8.0},
        {2.0, 4.0, kNaN}, {2.0, 4.0, kInf}, {2.0, -kInf, 8.0},
    };
    for (const auto& c : refused) {
        Result<Hampel> made = Hampel::create(c.a, c.b, c.c);
        ASSERT_FALSE(made.ok()) << c.a << " " << c.b << " " << c.c;
        EXPECT_TRUE(made.error() == RobustError::invalid_tuning(c.a)) << made.error().message();
    }
    const Case accepted[] = {{2.0, 2.0, 3.0}, {2.0, 4.0, 8.0}, {std::numeric_limits<double>::denorm_min(), 1.0, 2.0}};
    for (const auto& c : accepted) {
        Result<Hampel> made = Hampel::create(c.a, c.b, c.c);
        ASSERT_TRUE(made.ok()) << c.a << " " << c.b << " " << c.c;
        EXPECT_EQ(made->a, c.a);
        EXPECT_EQ(made->b, c.b);
        EXPECT_EQ(made->c, c.c);
    }
}

// Properties that need no reference values: psi = rho', w = psi / r, psi' is
// the derivative of psi where it exists, symmetry, rho(0) = 0 and rho
// non-decreasing in |r|.
TEST(LossTest, ScoreWeightAndDerivativeAreConsistent) {
    // "hampel a=b" gives Hampel an empty middle region, so the identities are also checked for
    // that shape.
    const std::vector<std::pair<std::string, std::shared_ptr<const RhoFunction>>> losses = {
        {"ls", make(LeastSquares{})},
        {"l1", make(L1{})},
        {"huber", make(Huber(1.345))},
        {"tukey", make(TukeyBiweight(4.685))},
        {"cauchy", make(Cauchy(2.3849))},
        {"welsch", make(Welsch(2.9846))},
        {"andrews", make(Andrews(1.339))},
        {"hampel", make(Hampel(2.0, 4.0, 8.0))},
        {"hampel a=b", make(Hampel(1.5, 1.5, 5.0))},
    };
    // Away from every region boundary of the losses above.
    const double points[] = {0.3, 0.7, 1.1, 1.3, 1.9, 2.6, 3.3, 4.5, 5.2, 7.1, 10.5, 40.0};
    // Central differences with step h have truncation error of order h squared, small next to the
    // 1e-6 relative tolerance.
    const double h = 1e-6;
    for (const auto& [name, loss] : losses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(loss->rho(0.0), 0.0);
        double previous_rho = 0.0;
        for (double p : points) {
            for (double r : {p, -p}) {
                SCOPED_TRACE(r);
                const double psi = loss->psi(r);
                const double tol = 1e-6 * std::max(1.0, std::fabs(psi));
                EXPECT_NEAR((loss->rho(r + h) - loss->rho(r - h)) / (2 * h), psi, tol);
                EXPECT_NEAR((loss->psi(r + h) - loss->psi(r - h)) / (2 * h), loss->psi_prime(r),
                            1e-6 * std::max(1.0, std::fabs(loss->psi_prime(r))));
                // weight*r versus psi needs no differencing, so the tolerance is far tighter than
                // for the derivative checks.
                EXPECT_NEAR(loss->weight(r) * r, psi, 1e-13 * std::max(1.0, std::fabs(psi)));
            }
            // Symmetry is checked with exact equality: rho, weight and psi_prime are even, and psi
            // is odd.
            EXPECT_EQ(loss->rho(-p), loss->rho(p));
            EXPECT_EQ(loss->psi(-p), -loss->psi(p));
            EXPECT_EQ(loss->weight(-p), loss->weight(p));
            EXPECT_EQ(loss->psi_prime(-p), loss->psi_prime(p));
            // The points rise in magnitude, so rho must never decrease from one to the next.
            EXPECT_GE(loss->rho(p), previous_rho);
            previous_rho = loss->rho(p);
        }
    }
}

// Hampel and Huber expose their constants as public fields, and a copy is independent. Raising
// copy.c to 9 moves its supremum to 0.5*2*(4+9-2) = 11 without touching h. Setting k to 2 clips
// psi(5) to 2.
TEST(LossTest, LossesAreCopyableRecords) {
    Hampel h(2.0, 4.0, 8.0);
    Hampel copy = h;
    copy.c = 9.0;
    EXPECT_EQ(h.c, 8.0);
    EXPECT_EQ(copy.rho(20.0), (0.5 * 2.0) * ((4.0 + 9.0) - 2.0));
    Huber hu(1.0);
    hu.k = 2.0;
    EXPECT_EQ(hu.psi(5.0), 2.0);
}

}  // namespace
