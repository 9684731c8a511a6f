#pragma once

namespace brimsel_core::math {

// The error function by the musl C library's algorithm (fdlibm's rational
// approximations), written out here because glibc's erf takes other paths and
// differs from it in the last bit at some arguments. The tail uses the C
// library's exp, as every other exponential of the library does.
double erf(double x);

}  // namespace brimsel_core::math
