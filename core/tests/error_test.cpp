/*
 * Checks that every RobustError factory produces one exact message, and that three ways of
 * rendering it agree: message(), display into a stream, and the stream operator. It also checks
 * kind tags, count accessors, equality and failure reporting from display. Floating-point payloads
 * are written in their shortest round-trip digits in positional form, with no exponent. So very
 * large or very small values expand into long runs of zeros, and the expected strings must be
 * built to match.
 */
#include <brimsel_core/error.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using brimsel_core::ErrorKind;
using brimsel_core::RobustError;

// One table row: an error built by a factory, paired with the exact text all three rendering paths
// must produce.
struct MessageCase {
    RobustError error;
    std::string message;
};

// Expected text for denorm_min: 323 zeros after the point, then a 5. That is 5e-324, the shortest
// digits that round-trip the smallest subnormal.
std::string smallest_subnormal_text() { return "0." + std::string(323, '0') + "5"; }

// Covers edge payloads: iteration counts of 0 and the largest 64-bit value, signed zero kept as
// "-0", NaN of either sign written as unsigned "NaN", and infinities as "inf" and "-inf".
TEST(RobustErrorTest, MessagesOfEveryKind) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<MessageCase> cases = {
        {RobustError::no_convergence(0), "solver did not converge within 0 iterations"},
        {RobustError::no_convergence(500), "solver did not converge within 500 iterations"},
        {RobustError::no_convergence(18446744073709551615ull),
         "solver did not converge within 18446744073709551615 iterations"},
        {RobustError::singular(), "design matrix is singular or rank-deficient"},
        {RobustError::degenerate_scale(), "scale estimate is zero or non-finite (degenerate data)"},
        {RobustError::insufficient_data(2, 1), "insufficient data: needed 2, got 1"},
        {RobustError::insufficient_data(1, 0), "insufficient data: needed 1, got 0"},
        {RobustError::invalid_tuning(1.345), "invalid tuning constant: 1.345"},
        {RobustError::invalid_tuning(1.0), "invalid tuning constant: 1"},
        {RobustError::invalid_tuning(2.5), "invalid tuning constant: 2.5"},
        {RobustError::invalid_tuning(-1.0), "invalid tuning constant: -1"},
        {RobustError::invalid_tuning(-1.5), "invalid tuning constant: -1.5"},
        {RobustError::invalid_tuning(0.0), "invalid tuning constant: 0"},
        {RobustError::invalid_tuning(-0.0), "invalid tuning constant: -0"},
        {RobustError::invalid_tuning(std::numeric_limits<double>::quiet_NaN()), "invalid tuning constant: NaN"},
        {RobustError::invalid_tuning(-std::numeric_limits<double>::quiet_NaN()), "invalid tuning constant: NaN"},
        {RobustError::invalid_tuning(inf), "invalid tuning constant: inf"},
        {RobustError::invalid_tuning(-inf), "invalid tuning constant: -inf"},
        {RobustError::invalid_tuning(1e20), "invalid tuning constant: 100000000000000000000"},
        {RobustError::invalid_tuning(1e-8), "invalid tuning constant: 0.00000001"},
        {RobustError::invalid_tuning(0.1), "invalid tuning constant: 0.1"},
        {RobustError::invalid_tuning(std::numeric_limits<double>::denorm_min()),
         "invalid tuning constant: " + smallest_subnormal_text()},
        {RobustError::invalid_tuning(-std::numeric_limits<double>::denorm_min()),
         "invalid tuning constant: -" + smallest_subnormal_text()},
        {RobustError::subsample_failed(), "subsampling failed to produce a valid subset"},
        {RobustError::dimension_mismatch(3, 4), "dimension mismatch: expected length 3, got 4"},
        {RobustError::invalid_weight(-0.5), "invalid weight: -0.5 (weights must be finite and non-negative)"},
        {RobustError::invalid_weight(std::numeric_limits<double>::quiet_NaN()),
         "invalid weight: NaN (weights must be finite and non-negative)"},
        {RobustError::invalid_weight(inf), "invalid weight: inf (weights must be finite and non-negative)"},
        {RobustError::unbounded_rho(), "loss has unbounded \xCF\x81 (rho_sup is None); it cannot define an S-scale"},
    };
    // Every case goes through all three rendering paths, each into a fresh stream, so none of them
    // can drift from the others.
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        std::ostringstream sink;
        // display returns true when the stream accepted the whole message.
        EXPECT_TRUE(c.error.display(sink));
        EXPECT_EQ(sink.str(), c.message);
        std::ostringstream streamed;
        streamed << c.error;
        EXPECT_EQ(streamed.str(), c.message);
    }
}

// Large magnitudes print their shortest round-trip digits padded with zeros,
// not the exact integer value of the double.
TEST(RobustErrorTest, LargeValuesPrintShortestDigits) {
    // 1e23 has no exact double, yet prints as 1 followed by 23 zeros. 1.2345678901234568e20 keeps
    // its 17 significant digits and pads three zeros to reach 21 digits. The largest double gives
    // 17 digits plus 292 zeros.
    const std::vector<MessageCase> cases = {
        {RobustError::invalid_tuning(1e23), "invalid tuning constant: 100000000000000000000000"},
        {RobustError::invalid_tuning(1.2345678901234568e20), "invalid tuning constant: 123456789012345680000"},
        {RobustError::invalid_tuning(-3e40), "invalid tuning constant: -3" + std::string(40, '0')},
        {RobustError::invalid_tuning(std::numeric_limits<double>::max()),
         "invalid tuning constant: 17976931348623157" + std::string(292, '0')},
        {RobustError::invalid_weight(123.456), "invalid weight: 123.456 (weights must be finite and non-negative)"},
        {RobustError::invalid_weight(1.5e-7), "invalid weight: 0.00000015 (weights must be finite and non-negative)"},
    };
    // Only message() is checked here; the first test already ties display and the stream operator
    // to it.
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message);
}

// Tags 0 to 8 pin the underlying values of ErrorKind, so inserting or reordering a kind breaks
// this test.
TEST(RobustErrorTest, KindTagsFollowTheFixedOrder) {
    const std::vector<std::pair<RobustError, int>> cases = {
        {RobustError::no_convergence(1), 0},        {RobustError::singular(), 1},
        {RobustError::degenerate_scale(), 2},       {RobustError::insufficient_data(1, 0), 3},
        {RobustError::invalid_tuning(1.0), 4},      {RobustError::subsample_failed(), 5},
        {RobustError::dimension_mismatch(1, 2), 6}, {RobustError::invalid_weight(-1.0), 7},
        {RobustError::unbounded_rho(), 8},
    };
    for (const auto& [error, tag] : cases) EXPECT_EQ(static_cast<int>(error.kind()), tag);
}

TEST(RobustErrorTest, FieldsAndEquality) {
    const RobustError e = RobustError::insufficient_data(2, 1);
    EXPECT_EQ(e.kind(), ErrorKind::InsufficientData);
    // The two counts come back in the order passed to insufficient_data: needed first, got second.
    EXPECT_EQ(e.first_count(), 2u);
    EXPECT_EQ(e.second_count(), 1u);
    // Swapping the counts makes the errors unequal, so field order matters to equality.
    EXPECT_FALSE(e == RobustError::insufficient_data(1, 2));
    // Same two numbers under a different kind is still unequal: the kind takes part in the
    // comparison.
    EXPECT_FALSE(RobustError::dimension_mismatch(2, 1) == e);

    // Float fields compare by bit pattern, so NaN equals itself and -0 is not +0.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(RobustError::invalid_tuning(nan) == RobustError::invalid_tuning(nan));
    EXPECT_FALSE(RobustError::invalid_tuning(-0.0) == RobustError::invalid_tuning(0.0));
    // Equal payloads under different kinds still compare unequal.
    EXPECT_FALSE(RobustError::invalid_tuning(1.0) == RobustError::invalid_weight(1.0));
}

// badbit is set before anything is written, so display must report the failed write by returning
// false.
TEST(RobustErrorTest, DisplayReportsAFailingSink) {
    std::ostringstream sink;
    sink.setstate(std::ios::badbit);
    EXPECT_FALSE(RobustError::singular().display(sink));
}

}  // namespace
