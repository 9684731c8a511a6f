#pragma once
// All scale estimators.

#include <brimsel_core/scale/scale_estimator.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel_core/scale/sn.hpp>
#include <brimsel_core/scale/huber_proposal2.hpp>
#include <brimsel_core/scale/s_scale.hpp>
