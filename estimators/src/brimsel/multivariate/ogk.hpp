#pragma once
// OGK, the orthogonalised Gnanadesikan–Kettenring estimator: pairwise robust
// correlations from the scales of sums and differences of standardised
// variables, orthogonalised by the eigenvectors of their matrix; optionally
// hard-reweighted with a median-rescaled chi-square cut-off. Deterministic.

#include <cstdint>
#include <utility>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel/multivariate/scatter_fit.hpp>

namespace brimsel::multivariate::ogk {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::Vector;

struct RawEstimate {
    Vector location;
    Matrix scatter;
};

// S implements the ScaleEstimator interface.
template <class S>
struct Ogk {
    S scale;
    // Orthogonalisation passes; 0 counts as 1.
    std::uint64_t n_iter;
    double reweight_quantile;
    bool reweight;

    Result<ScatterFit> fit(const Matrix& x) const;
    // The unreweighted estimate; the caller has checked the shape.
    Result<RawEstimate> raw(const Matrix& x) const;
};

}  // namespace brimsel::multivariate::ogk

#include <brimsel/multivariate/ogk_impl.hpp>
