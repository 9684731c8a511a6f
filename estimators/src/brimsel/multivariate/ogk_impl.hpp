/*
 * Fits OGK in two stages. raw repeatedly standardises the columns by the scale estimator and
 * rotates them onto the eigenvectors of their robust correlation matrix, collecting each pass's
 * scaling and rotation in one matrix `a`. fit checks the shape, takes that raw estimate and, when
 * asked, hands it to hard_reweight. Every scale call reads the shared buffer `sequence`, which is
 * refilled before each call.
 */
#pragma once
// Definitions of the OGK templates; included by ogk.hpp only.

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/hard_reweight.hpp>
#include <brimsel/multivariate/linalg.hpp>
#include <brimsel/multivariate/ogk.hpp>
#include <brimsel/multivariate/product.hpp>
#include <brimsel/util/median.hpp>

namespace brimsel::multivariate::ogk {

template <class S>
Result<ScatterFit> Ogk<S>::fit(const Matrix& x) const {
    const auto n = static_cast<std::uint64_t>(x.rows());
    const auto p = static_cast<std::uint64_t>(x.cols());
    if (p == 0) return brimsel_core::RobustError::singular();
    // At least p + 1 rows are needed; with p = 3 and n = 3 the error names 4 required and 3 given.
    if (n < p + 1) return brimsel_core::RobustError::insufficient_data(p + 1, n);
    BRIMSEL_TRY(RawEstimate estimate, raw(x));
    if (reweight) {
        BRIMSEL_TRY(std::optional<correction::Reweighted> reweighted,
                    correction::hard_reweight(x, estimate.location, estimate.scatter, reweight_quantile, true));
        // An empty optional from hard_reweight falls through to the unreweighted estimate below,
        // with every weight 1.
        if (reweighted)
            return ScatterFit{{},
                              std::move(reweighted->location),
                              std::move(reweighted->scatter),
                              std::move(reweighted->distances),
                              std::move(reweighted->weights)};
    }
    BRIMSEL_TRY(Vector distances, distances_from(x, estimate.location, estimate.scatter));
    return ScatterFit{
        {}, std::move(estimate.location), std::move(estimate.scatter), std::move(distances), Vector::Ones(x.rows())};
}

template <class S>
Result<RawEstimate> Ogk<S>::raw(const Matrix& x) const {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    Matrix z = x;
    Matrix a = Matrix::Identity(p, p);
    std::vector<double> sequence(static_cast<std::size_t>(n));
    // The view stays valid because `sequence` is sized once to n and afterwards only overwritten.
    const std::span<const double> view(sequence);
    auto column_scale = [&](const Matrix& m, Eigen::Index j) {
        for (Eigen::Index i = 0; i < n; ++i) sequence[static_cast<std::size_t>(i)] = m(i, j);
        return scale.scale(view);
    };

    // n_iter = 0 still runs one pass, so `eigen` and `z` are always set before the final step.
    const std::uint64_t passes = std::max<std::uint64_t>(n_iter, 1);
    Vector sigma(p);
    Matrix y(n, p);
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (Eigen::Index j = 0; j < p; ++j) {
            BRIMSEL_TRY(sigma(j), column_scale(z, j));
        }
        for (Eigen::Index j = 0; j < p; ++j)
            for (Eigen::Index i = 0; i < n; ++i) y(i, j) = z(i, j) / sigma(j);
        // Robust correlations: (s(yj + yk)² − s(yj − yk)²) / 4 of standardised columns.
        Matrix u = Matrix::Identity(p, p);
        for (Eigen::Index j = 0; j + 1 < p; ++j) {
            for (Eigen::Index k = j + 1; k < p; ++k) {
                for (Eigen::Index i = 0; i < n; ++i) sequence[static_cast<std::size_t>(i)] = y(i, j) + y(i, k);
                BRIMSEL_TRY(const double plus, scale.scale(view));
                for (Eigen::Index i = 0; i < n; ++i) sequence[static_cast<std::size_t>(i)] = y(i, j) - y(i, k);
                BRIMSEL_TRY(const double minus, scale.scale(view));
                // With s(yj + yk) = 2 and s(yj − yk) = 1 the entry is (4 − 1) / 4 = 0.75; the
                // diagonal keeps the identity's 1.
                u(j, k) = (plus * plus - minus * minus) * 0.25;
                u(k, j) = u(j, k);
            }
        }
        BRIMSEL_TRY(const linalg::SymmetricEigen eigen, linalg::symmetric_eigen(u));
        // The rotated columns are the next pass's input, or the final coordinates after the last
        // pass.
        z = linalg::product(y, eigen.vectors);
        Matrix m(p, p);
        for (Eigen::Index i = 0; i < p; ++i)
            for (Eigen::Index j = 0; j < p; ++j) m(i, j) = sigma(i) * eigen.vectors(i, j);
        a = linalg::product(a, m);
    }

    // In the final coordinates the variables count as uncorrelated.
    Vector gamma(p);
    Vector nu(p);
    for (Eigen::Index j = 0; j < p; ++j) {
        BRIMSEL_TRY(const double s, column_scale(z, j));
        gamma(j) = s * s;
        for (Eigen::Index i = 0; i < n; ++i) sequence[static_cast<std::size_t>(i)] = z(i, j);
        // Column medians give the location in the final coordinates.
        nu(j) = util::median(sequence);
    }
    Matrix b(p, p);
    for (Eigen::Index i = 0; i < p; ++i)
        for (Eigen::Index j = 0; j < p; ++j) b(i, j) = a(i, j) * gamma(j);
    return RawEstimate{linalg::product(a, nu), linalg::product_transposed(b, a)};
}

}  // namespace brimsel::multivariate::ogk
