/*
 * Turns a RobustError into text and compares two of them. write_message holds one fixed sentence
 * per ErrorKind and fills in whichever counts or float that kind carries. message builds a fresh
 * string from it, display and operator<< stream that string, and operator== compares every field.
 */
#include <brimsel_core/error.hpp>

#include <bit>
#include <sstream>

#include <brimsel_core/float_format.hpp>

namespace brimsel_core::error {

namespace {

// Appends into the caller's string, and each case returns at once. Counts go through
// std::to_string and floats through append_float, so invalid_tuning(1e-8) reads "invalid tuning
// constant: 0.00000001".
void write_message(std::string& out, const RobustError& e) {
    switch (e.kind()) {
        case ErrorKind::NoConvergence:
            out += "solver did not converge within ";
            out += std::to_string(e.first_count());
            out += " iterations";
            return;
        case ErrorKind::Singular:
            out += "design matrix is singular or rank-deficient";
            return;
        case ErrorKind::DegenerateScale:
            out += "scale estimate is zero or non-finite (degenerate data)";
            return;
        case ErrorKind::InsufficientData:
            out += "insufficient data: needed ";
            out += std::to_string(e.first_count());
            out += ", got ";
            out += std::to_string(e.second_count());
            return;
        case ErrorKind::InvalidTuning:
            out += "invalid tuning constant: ";
            append_float(out, e.value());
            return;
        case ErrorKind::SubsampleFailed:
            out += "subsampling failed to produce a valid subset";
            return;
        case ErrorKind::DimensionMismatch:
            out += "dimension mismatch: expected length ";
            out += std::to_string(e.first_count());
            out += ", got ";
            out += std::to_string(e.second_count());
            return;
        case ErrorKind::InvalidWeight:
            out += "invalid weight: ";
            append_float(out, e.value());
            out += " (weights must be finite and non-negative)";
            return;
        case ErrorKind::UnboundedRho:
            out += "loss has unbounded \u03C1 (rho_sup is None); it cannot define an S-scale";
            return;
    }
}

}  // namespace

std::string RobustError::message() const {
    std::string out;
    write_message(out, *this);
    return out;
}

bool RobustError::display(std::ostream& sink) const {
    std::string text = message();
    // Writes once with an explicit size. The result is the stream's state afterwards, so a stream
    // that had already failed before the call also yields false.
    sink.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(sink);
}

bool operator==(const RobustError& a, const RobustError& b) noexcept {
    // Comparing bit patterns makes invalid_weight(0.0) differ from invalid_weight(-0.0), and makes
    // a NaN equal to a NaN with the same bits.
    return a.kind_ == b.kind_ && a.first_ == b.first_ && a.second_ == b.second_ &&
           std::bit_cast<std::uint64_t>(a.value_) == std::bit_cast<std::uint64_t>(b.value_);
}

std::ostream& operator<<(std::ostream& out, const RobustError& error) {
    error.display(out);
    return out;
}

}  // namespace brimsel_core::error
