#pragma once

namespace brimsel_core::math {

// ln |Γ(x)| by the musl C library's algorithm (fdlibm's), written out so that
// the chi-square functions do not depend on the platform's lgamma. lgamma(0)
// and lgamma at the non-positive integers are +inf.
double lgamma(double x);

}  // namespace brimsel_core::math
