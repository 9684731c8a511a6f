#pragma once
// Shared by the C++ tests: IEEE special values and bit-exact comparison.
// Results are fixed to the last bit, so tests compare bit patterns, not
// values within a tolerance.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace tolvane_testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Equal bit patterns, or both NaN (of any sign or payload).
inline ::testing::AssertionResult Same(const char* expected_expr, const char* actual_expr, double expected,
                                       double actual) {
    if ((std::isnan(expected) && std::isnan(actual)) || bits(expected) == bits(actual)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << actual_expr << " is " << actual << " (bits " << std::hex << bits(actual)
                                         << "), expected " << expected_expr << " = " << expected << " (bits "
                                         << bits(expected) << ")";
}

// Equal bit patterns element by element, NaN matching NaN.
template <class A, class B>
::testing::AssertionResult SameElements(const char* expected_expr, const char* actual_expr, const A& expected,
                                        const B& actual) {
    if (static_cast<std::size_t>(expected.size()) != static_cast<std::size_t>(actual.size())) {
        return ::testing::AssertionFailure() << actual_expr << " has " << actual.size() << " elements, expected "
                                             << expected_expr << " has " << expected.size();
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(expected.size()); ++i) {
        const double e = expected[i];
        const double a = actual[i];
        if (!((std::isnan(e) && std::isnan(a)) || bits(e) == bits(a))) {
            return ::testing::AssertionFailure() << actual_expr << "[" << i << "] is " << a << " (bits " << std::hex
                                                 << bits(a) << "), expected " << e << " (bits " << bits(e) << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tolvane_testing

#define EXPECT_SAME(expected, actual) EXPECT_PRED_FORMAT2(::tolvane_testing::Same, expected, actual)
#define EXPECT_SAME_ELEMENTS(expected, actual) EXPECT_PRED_FORMAT2(::tolvane_testing::SameElements, expected, actual)
