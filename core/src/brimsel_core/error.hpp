#pragma once
// RobustError: the one error value of the statistical library. Operations that
// can fail return Result<T>; nothing raises, prints or logs.

#include <cstdint>
#include <ostream>
#include <string>

namespace brimsel_core::error {

// The tag values are part of the contract (0 to 8, in this order).
enum class ErrorKind : std::uint8_t {
    NoConvergence = 0,
    Singular = 1,
    DegenerateScale = 2,
    InsufficientData = 3,
    InvalidTuning = 4,
    SubsampleFailed = 5,
    DimensionMismatch = 6,
    InvalidWeight = 7,
    UnboundedRho = 8,
};

class RobustError {
public:
    static constexpr RobustError no_convergence(std::uint64_t iterations) {
        return RobustError(ErrorKind::NoConvergence, iterations, 0, 0.0);
    }
    static constexpr RobustError singular() { return RobustError(ErrorKind::Singular, 0, 0, 0.0); }
    static constexpr RobustError degenerate_scale() { return RobustError(ErrorKind::DegenerateScale, 0, 0, 0.0); }
    static constexpr RobustError insufficient_data(std::uint64_t needed, std::uint64_t got) {
        return RobustError(ErrorKind::InsufficientData, needed, got, 0.0);
    }
    static constexpr RobustError invalid_tuning(double value) {
        return RobustError(ErrorKind::InvalidTuning, 0, 0, value);
    }
    static constexpr RobustError subsample_failed() { return RobustError(ErrorKind::SubsampleFailed, 0, 0, 0.0); }
    static constexpr RobustError dimension_mismatch(std::uint64_t expected, std::uint64_t got) {
        return RobustError(ErrorKind::DimensionMismatch, expected, got, 0.0);
    }
    static constexpr RobustError invalid_weight(double value) {
        return RobustError(ErrorKind::InvalidWeight, 0, 0, value);
    }
    static constexpr RobustError unbounded_rho() { return RobustError(ErrorKind::UnboundedRho, 0, 0, 0.0); }

    constexpr ErrorKind kind() const noexcept { return kind_; }
    // NoConvergence: iterations; InsufficientData: needed; DimensionMismatch: expected.
    constexpr std::uint64_t first_count() const noexcept { return first_; }
    // InsufficientData and DimensionMismatch: got.
    constexpr std::uint64_t second_count() const noexcept { return second_; }
    // InvalidTuning and InvalidWeight: the offending value.
    constexpr double value() const noexcept { return value_; }

    // Writes the message to a text sink; false only when the sink failed.
    bool display(std::ostream& sink) const;
    std::string message() const;

    // Equal kind and fields; float fields compare by bit pattern so that NaN
    // and -0 can be checked exactly.
    friend bool operator==(const RobustError& a, const RobustError& b) noexcept;

private:
    constexpr RobustError(ErrorKind kind, std::uint64_t first, std::uint64_t second, double value)
        : kind_(kind), first_(first), second_(second), value_(value) {}

    ErrorKind kind_;
    std::uint64_t first_;
    std::uint64_t second_;
    double value_;
};

std::ostream& operator<<(std::ostream& out, const RobustError& error);

}  // namespace brimsel_core::error

namespace brimsel_core {
using error::ErrorKind;
using error::RobustError;
}  // namespace brimsel_core
