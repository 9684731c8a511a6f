#pragma once
// All scale estimators.

#include "scale/scale_estimator.hpp"
#include "scale/mad.hpp"
#include "scale/qn.hpp"
#include "scale/sn.hpp"
#include "scale/huber_proposal2.hpp"
#include "scale/s_scale.hpp"

namespace brimsel_core::scale {

// 1 / Phi^{-1}(3/4): makes the MAD consistent for the standard deviation of a
// normal sample.
inline constexpr double kMadConsistency = 1.482602218505602;

}  // namespace brimsel_core::scale
