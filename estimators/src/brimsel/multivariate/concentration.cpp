#include <brimsel/multivariate/concentration.hpp>

#include <algorithm>
#include <cmath>

#include <brimsel_core/total_order.hpp>
#include <brimsel/multivariate/cholesky.hpp>
#include <brimsel/multivariate/select_smallest.hpp>

namespace brimsel::multivariate::mcd {

namespace {

// Rows per block of the distance pass: the centred block, its product with
// the inverse and the quadratic forms stay in the first-level cache.
constexpr std::size_t kBlockRows = 256;

}  // namespace

Concentration::Concentration(const Matrix& x, std::size_t h)
    : x_(x), h_(h), rows_(static_cast<std::size_t>(x.size())),
      block_(kBlockRows * (static_cast<std::size_t>(x.cols()) + 2)),
      keys_(static_cast<std::size_t>(x.rows())), sums_(static_cast<std::size_t>(x.cols() * x.cols())),
      centred_row_(static_cast<std::size_t>(x.cols())) {
    const auto n = static_cast<std::size_t>(x.rows());
    const auto p = static_cast<std::size_t>(x.cols());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j)
            rows_[i * p + j] = x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    scratch_.reserve(n);
    selected_.reserve(n);
    factor_.resize(x.cols(), x.cols());
    work_.resize(x.cols(), x.cols());
    inverse_.resize(x.cols(), x.cols());
}

void Concentration::estimate(std::span<const std::uint64_t> rows, State& state) {
    const auto p = static_cast<std::size_t>(x_.cols());
    const std::size_t m = rows.size();
    state.location.resize(x_.cols());
    state.covariance.resize(x_.cols(), x_.cols());
    // Column sums in row order, each column its own chain.
    double* sums = sums_.data();
    std::fill(sums, sums + p, 0.0);
    for (const std::uint64_t r : rows) {
        const double* row = rows_.data() + r * p;
        for (std::size_t j = 0; j < p; ++j) sums[j] += row[j];
    }
    for (std::size_t j = 0; j < p; ++j)
        state.location(static_cast<Eigen::Index>(j)) = sums[j] / static_cast<double>(m);

    // Lower triangle of Σ c·cᵀ over the centred rows, in row order; the
    // product is symmetric, so the mirror has the same bits.
    double* products = sums_.data();
    std::fill(products, products + p * p, 0.0);
    double* c = centred_row_.data();
    const double* mean = state.location.data();
    for (const std::uint64_t r : rows) {
        const double* row = rows_.data() + r * p;
        for (std::size_t j = 0; j < p; ++j) c[j] = row[j] - mean[j];
        for (std::size_t l = 0; l < p; ++l) {
            const double cl = c[l];
            double* target = products + l * p;
            for (std::size_t k = 0; k <= l; ++k) target[k] += cl * c[k];
        }
    }
    const double divisor = m >= 2 ? static_cast<double>(m - 1) : 1.0;
    for (std::size_t l = 0; l < p; ++l) {
        for (std::size_t k = 0; k <= l; ++k) {
            const double v = products[l * p + k] / divisor;
            state.covariance(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(k)) = v;
            state.covariance(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) = v;
        }
    }
}

std::optional<double> Concentration::log_det(const Matrix& covariance) {
    if (!linalg::cholesky_into(covariance, factor_)) return std::nullopt;
    const double value = linalg::log_det_of_factor(factor_);
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

bool Concentration::invert(const Matrix& covariance) {
    if (!log_det(covariance)) return false;
    linalg::inverse_from_factor(factor_, work_, inverse_);
    return true;
}

const std::vector<std::uint64_t>& Concentration::select(const Vector& location) {
    const auto n = static_cast<std::size_t>(x_.rows());
    const auto p = static_cast<std::size_t>(x_.cols());
    const double* data = x_.data();
    const double* mu = location.data();
    const double* v = inverse_.data();
    // Per block: the centred columns, then for each j the product entry
    // Σ_k c_k·V_kj and its share c_j·P_j of the quadratic form, every sum in
    // index order; the rows of a block run side by side.
    double* centred = block_.data();
    double* partial = centred + kBlockRows * p;
    double* form = partial + kBlockRows;
    for (std::size_t start = 0; start < n; start += kBlockRows) {
        const std::size_t count = std::min(kBlockRows, n - start);
        for (std::size_t k = 0; k < p; ++k) {
            const double* column = data + k * n + start;
            double* out = centred + k * kBlockRows;
            const double m = mu[k];
            for (std::size_t b = 0; b < count; ++b) out[b] = column[b] - m;
        }
        std::fill(form, form + count, 0.0);
        for (std::size_t j = 0; j < p; ++j) {
            std::fill(partial, partial + count, 0.0);
            for (std::size_t k = 0; k < p; ++k) {
                const double vkj = v[j * p + k];
                const double* ck = centred + k * kBlockRows;
                for (std::size_t b = 0; b < count; ++b) partial[b] += ck[b] * vkj;
            }
            const double* cj = centred + j * kBlockRows;
            for (std::size_t b = 0; b < count; ++b) form[b] += cj[b] * partial[b];
        }
        for (std::size_t b = 0; b < count; ++b)
            keys_[start + b] = brimsel_core::total_order_key(form[b]);
    }
    select_smallest(keys_, h_, scratch_, selected_);
    return selected_;
}

bool Concentration::step(State& state) {
    if (!invert(state.covariance)) return false;
    estimate(select(state.location), state);
    return true;
}

}  // namespace brimsel::multivariate::mcd
