#pragma once
// All scale estimators.

#include <brimsel_core/scale/scale_estimator.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel_core/scale/sn.hpp>
#include <brimsel_core/scale/huber_proposal2.hpp>
#include <brimsel_core/scale/s_scale.hpp>

namespace brimsel_core::scale {

// 1 / Phi^{-1}(3/4): makes the MAD consistent for the standard deviation of a
// normal sample.
inline constexpr double kMadConsistency = 1.482602218505602;

}  // namespace brimsel_core::scale
