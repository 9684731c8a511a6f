#pragma once
// The one textual form of a float in messages and representations: the
// shortest decimal that reads back to the same double, positional only.

#include <string>

namespace brimsel_core {

// 1.0 -> "1", 1e-8 -> "0.00000001", -0.0 -> "-0", NaN -> "NaN", inf -> "inf".
std::string format_float(double value);
void append_float(std::string& out, double value);

}  // namespace brimsel_core
