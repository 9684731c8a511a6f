#pragma once
// The one textual form of a float in messages and representations: the
// shortest decimal that reads back to the same double, positional only.

#include <string>

namespace brimsel_core {

// 1.0 -> "1", 1e-8 -> "0.00000001", -0.0 -> "-0", NaN -> "NaN", inf -> "inf".
std::string format_float(double value);
void append_float(std::string& out, double value);

// The element form of coefficient lists in representations: shortest
// round-trip with at least one fractional digit ("1.0", "-0.0") for zero and
// magnitudes in [1e-4, 1e16), otherwise exponent form without a plus sign or
// leading exponent zeros ("1e-5", "1.5e16"). NaN and infinities as above.
void append_float_element(std::string& out, double value);

}  // namespace brimsel_core
