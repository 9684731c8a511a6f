#pragma once
// Multivariate location and scatter.

#include <brimsel/multivariate/chi2.hpp>
#include <brimsel/multivariate/consistency_factor.hpp>
#include <brimsel/multivariate/coordinatewise_median.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/h_smallest.hpp>
#include <brimsel/multivariate/hard_reweight.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/m_scatter.hpp>
#include <brimsel/multivariate/mahalanobis.hpp>
#include <brimsel/multivariate/mcd.hpp>
#include <brimsel/multivariate/mcd_fit.hpp>
#include <brimsel/multivariate/ogk.hpp>
#include <brimsel/multivariate/robust_scatter.hpp>
#include <brimsel/multivariate/scatter_fit.hpp>
#include <brimsel/multivariate/shuffle_tail.hpp>
#include <brimsel/multivariate/tyler.hpp>
