#pragma once

namespace brimsel_core::scale {

// The error function with the musl C library's algorithm (fdlibm's rational
// approximations), bit for bit, so that results do not depend on the host
// C library: glibc's erf differs from it in the last bit at some arguments.
double erf(double x);

}  // namespace brimsel_core::scale
