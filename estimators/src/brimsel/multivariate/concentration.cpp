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

// The kernels below are written once over the order p, instantiated for the
// small orders (Fixed = p) so that their loops unroll, and compiled for the
// wider vector units as well; lanes and unrolling change no sum's order.
constexpr std::size_t kMaxFixedOrder = 8;

// Quadratic forms of `count` rows from `start`: per row, Σ_j c_j·(Σ_k c_k·V_kj)
// with c the centred row, every sum in index order from zero; the rows of the
// block run side by side.
template <std::size_t Fixed>
inline void block_forms(const double* data, std::size_t n, std::size_t runtime_p, std::size_t start, std::size_t count,
                        const double* mu, const double* v, double* centred, double* partial, double* form) {
    if constexpr (Fixed > 0) {
        // One row at a time in registers; the compiler runs rows side by side.
        for (std::size_t b = 0; b < count; ++b) {
            double c[Fixed];
            for (std::size_t k = 0; k < Fixed; ++k) c[k] = data[k * n + start + b] - mu[k];
            // Starting s at its first term instead of 0.0 changes no bit of
            // q: it can only turn a +0.0 sum into -0.0, whose product adds to
            // q as a zero, and q, started at +0.0, is never -0.0 itself.
            double q = 0.0;
            for (std::size_t j = 0; j < Fixed; ++j) {
                double s = c[0] * v[j * Fixed];
                for (std::size_t k = 1; k < Fixed; ++k) s += c[k] * v[j * Fixed + k];
                q += c[j] * s;
            }
            form[b] = q;
        }
    } else {
        const std::size_t p = runtime_p;
        for (std::size_t k = 0; k < p; ++k) {
            const double* column = data + k * n + start;
            double* out = centred + k * kBlockRows;
            const double m = mu[k];
            for (std::size_t b = 0; b < count; ++b) out[b] = column[b] - m;
        }
        for (std::size_t b = 0; b < count; ++b) form[b] = 0.0;
        for (std::size_t j = 0; j < p; ++j) {
            for (std::size_t b = 0; b < count; ++b) partial[b] = 0.0;
            for (std::size_t k = 0; k < p; ++k) {
                const double vkj = v[j * p + k];
                const double* ck = centred + k * kBlockRows;
                for (std::size_t b = 0; b < count; ++b) partial[b] += ck[b] * vkj;
            }
            const double* cj = centred + j * kBlockRows;
            for (std::size_t b = 0; b < count; ++b) form[b] += cj[b] * partial[b];
        }
    }
}

__attribute__((target_clones("avx512f", "avx2", "default"), flatten)) void forms_into_keys(
    const double* data, std::size_t n, std::size_t p, const double* mu, const double* v, double* buffer,
    std::int64_t* keys) {
    double* centred = buffer;
    double* partial = centred + kBlockRows * p;
    double* form = partial + kBlockRows;
    for (std::size_t start = 0; start < n; start += kBlockRows) {
        const std::size_t count = std::min(kBlockRows, n - start);
        switch (p) {
#define BRIMSEL_FORMS_CASE(P)                                                    \
    case P:                                                                      \
        block_forms<P>(data, n, p, start, count, mu, v, centred, partial, form); \
        break;
            BRIMSEL_FORMS_CASE(1)
            BRIMSEL_FORMS_CASE(2)
            BRIMSEL_FORMS_CASE(3)
            BRIMSEL_FORMS_CASE(4)
            BRIMSEL_FORMS_CASE(5)
            BRIMSEL_FORMS_CASE(6)
            BRIMSEL_FORMS_CASE(7)
            BRIMSEL_FORMS_CASE(8)
#undef BRIMSEL_FORMS_CASE
            default:
                block_forms<0>(data, n, p, start, count, mu, v, centred, partial, form);
        }
        for (std::size_t b = 0; b < count; ++b) keys[start + b] = brimsel_core::total_order_key(form[b]);
    }
}

// Σ c_l·c_k over the given rows centred on `mean`, in row order, into the
// lower triangle of `products` (p × p, row-major).
template <std::size_t Fixed>
inline void centred_products(const double* rows, const std::uint64_t* subset, std::size_t m, std::size_t runtime_p,
                             const double* mean, double* products, double* centred) {
    const std::size_t p = Fixed ? Fixed : runtime_p;
    double local[Fixed ? Fixed * Fixed : 1];
    double* acc = Fixed ? local : products;
    for (std::size_t i = 0; i < p * p; ++i) acc[i] = 0.0;
    double local_row[Fixed ? Fixed : 1];
    double* c = Fixed ? local_row : centred;
    for (std::size_t t = 0; t < m; ++t) {
        const double* row = rows + subset[t] * p;
        for (std::size_t j = 0; j < p; ++j) c[j] = row[j] - mean[j];
        for (std::size_t l = 0; l < p; ++l)
            for (std::size_t k = 0; k <= l; ++k) acc[l * p + k] += c[l] * c[k];
    }
    if (Fixed)
        for (std::size_t i = 0; i < p * p; ++i) products[i] = acc[i];
}

// The mean of the given rows (column sums in row order, divided by m) and
// the products of the rows centred on it.
template <std::size_t Fixed>
inline void mean_and_products(const double* rows, const std::uint64_t* subset, std::size_t m, std::size_t runtime_p,
                              double* mean, double* products, double* centred) {
    const std::size_t p = Fixed ? Fixed : runtime_p;
    double local_sums[Fixed ? Fixed : 1];
    double* sums = Fixed ? local_sums : mean;
    for (std::size_t j = 0; j < p; ++j) sums[j] = 0.0;
    for (std::size_t t = 0; t < m; ++t) {
        const double* row = rows + subset[t] * p;
        for (std::size_t j = 0; j < p; ++j) sums[j] += row[j];
    }
    for (std::size_t j = 0; j < p; ++j) mean[j] = sums[j] / static_cast<double>(m);
    centred_products<Fixed>(rows, subset, m, p, mean, products, centred);
}

// Four doubles side by side; on targets without 256-bit vectors the compiler
// splits them, and each lane still does its own scalar operation.
typedef double Lanes __attribute__((vector_size(4 * sizeof(double))));
constexpr std::size_t kLanes = 4;

// A row of P values into blocks of four lanes, the last one padded with
// zeros; lane by lane, since a narrow store read back wide stalls.
template <std::size_t P>
inline void load_row(const double* row, Lanes* blocks) {
    for (std::size_t v = 0; v < (P + kLanes - 1) / kLanes; ++v) {
        const std::size_t base = v * kLanes;
        if (base + kLanes <= P) {
            __builtin_memcpy(&blocks[v], row + base, sizeof(Lanes));
        } else {
            blocks[v] = Lanes{row[base], base + 1 < P ? row[base + 1] : 0.0, base + 2 < P ? row[base + 2] : 0.0, 0.0};
        }
    }
}

// The centred products of two subsets of m rows each, both in one pass so
// that twice as many independent chains are in flight. Row l of the products
// is accumulated a block of four columns at a time: each lane adds c_l·c_k to
// its own entry in row order, as the plain loop does, and the entries above
// the diagonal that come along in a block are dropped.
template <std::size_t P>
inline void centred_products_pair(const double* rows, const std::uint64_t* first, const std::uint64_t* second,
                                  std::size_t m, const double* means, double* products) {
    constexpr std::size_t kBlocks = (P + kLanes - 1) / kLanes;
    const std::uint64_t* subsets[2] = {first, second};
    Lanes mean[2][kBlocks] = {};
    Lanes acc[2][P][kBlocks];
    for (std::size_t s = 0; s < 2; ++s) {
        load_row<P>(means + s * P, mean[s]);
        for (std::size_t l = 0; l < P; ++l)
            for (std::size_t v = 0; v < kBlocks; ++v) acc[s][l][v] = Lanes{};
    }
    for (std::size_t t = 0; t < m; ++t) {
        for (std::size_t s = 0; s < 2; ++s) {
            Lanes c[kBlocks] = {};
            load_row<P>(rows + subsets[s][t] * P, c);
            for (std::size_t v = 0; v < kBlocks; ++v) c[v] -= mean[s][v];
            for (std::size_t l = 0; l < P; ++l) {
                const double cl = c[l / kLanes][l % kLanes];
                for (std::size_t v = 0; v * kLanes <= l; ++v) acc[s][l][v] += cl * c[v];
            }
        }
    }
    for (std::size_t s = 0; s < 2; ++s) {
        double* out = products + s * P * P;
        for (std::size_t i = 0; i < P * P; ++i) out[i] = 0.0;
        for (std::size_t l = 0; l < P; ++l)
            for (std::size_t k = 0; k <= l; ++k) out[l * P + k] = acc[s][l][k / kLanes][k % kLanes];
    }
}

// The same for two subsets of m rows each. Each column sum is a chain of
// dependent additions; running both subsets' chains side by side overlaps
// them. Every sum is still taken in its own subset's row order.
template <std::size_t P>
inline void mean_and_products_pair(const double* rows, const std::uint64_t* first, const std::uint64_t* second,
                                   std::size_t m, double* means, double* products) {
    constexpr std::size_t kBlocks = (P + kLanes - 1) / kLanes;
    Lanes sums[2][kBlocks] = {};
    for (std::size_t t = 0; t < m; ++t) {
        Lanes a[kBlocks] = {}, b[kBlocks] = {};
        load_row<P>(rows + first[t] * P, a);
        load_row<P>(rows + second[t] * P, b);
        for (std::size_t v = 0; v < kBlocks; ++v) {
            sums[0][v] += a[v];
            sums[1][v] += b[v];
        }
    }
    for (std::size_t j = 0; j < P; ++j) {
        means[j] = sums[0][j / kLanes][j % kLanes] / static_cast<double>(m);
        means[P + j] = sums[1][j / kLanes][j % kLanes] / static_cast<double>(m);
    }
    centred_products_pair<P>(rows, first, second, m, means, products);
}

__attribute__((target_clones("avx512f", "avx2", "default"), flatten)) void subset_estimate_pair(
    const double* rows, const std::uint64_t* first, const std::uint64_t* second, std::size_t m, std::size_t p,
    double* means, double* products) {
    switch (p) {
#define BRIMSEL_PAIR_CASE(P)                                                \
    case P:                                                                 \
        mean_and_products_pair<P>(rows, first, second, m, means, products); \
        break;
        BRIMSEL_PAIR_CASE(1)
        BRIMSEL_PAIR_CASE(2)
        BRIMSEL_PAIR_CASE(3)
        BRIMSEL_PAIR_CASE(4)
        BRIMSEL_PAIR_CASE(5)
        BRIMSEL_PAIR_CASE(6)
        BRIMSEL_PAIR_CASE(7)
        default:
            mean_and_products_pair<8>(rows, first, second, m, means, products);
#undef BRIMSEL_PAIR_CASE
    }
}

__attribute__((target_clones("avx2", "default"), flatten)) void subset_estimate(const double* rows,
                                                                                const std::uint64_t* subset,
                                                                                std::size_t m, std::size_t p,
                                                                                double* mean, double* products,
                                                                                double* centred) {
    switch (p) {
#define BRIMSEL_PRODUCTS_CASE(P)                                           \
    case P:                                                                \
        mean_and_products<P>(rows, subset, m, p, mean, products, centred); \
        break;
        BRIMSEL_PRODUCTS_CASE(1)
        BRIMSEL_PRODUCTS_CASE(2)
        BRIMSEL_PRODUCTS_CASE(3)
        BRIMSEL_PRODUCTS_CASE(4)
        BRIMSEL_PRODUCTS_CASE(5)
        BRIMSEL_PRODUCTS_CASE(6)
        BRIMSEL_PRODUCTS_CASE(7)
        BRIMSEL_PRODUCTS_CASE(8)
#undef BRIMSEL_PRODUCTS_CASE
        default:
            mean_and_products<0>(rows, subset, m, p, mean, products, centred);
    }
}

}  // namespace

Concentration::Concentration(const Matrix& x, std::size_t h)
    : x_(x),
      h_(h),
      rows_(static_cast<std::size_t>(x.size())),
      block_(kBlockRows * (static_cast<std::size_t>(x.cols()) + 2)),
      keys_(static_cast<std::size_t>(x.rows())),
      sums_(2 * static_cast<std::size_t>(x.cols() * x.cols())),
      pair_means_(2 * static_cast<std::size_t>(x.cols())),
      centred_row_(static_cast<std::size_t>(x.cols())) {
    const auto n = static_cast<std::size_t>(x.rows());
    const auto p = static_cast<std::size_t>(x.cols());
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < p; ++j)
            rows_[i * p + j] = x(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
    scratch_.reserve(3 * n);
    selected_.reserve(n);
    factor_.resize(x.cols(), x.cols());
    work_.resize(x.cols(), x.cols());
    inverse_.resize(x.cols(), x.cols());
}

void Concentration::estimate(std::span<const std::uint64_t> rows, State& state) {
    const auto p = static_cast<std::size_t>(x_.cols());
    state.location.resize(x_.cols());
    double* products = sums_.data();
    subset_estimate(rows_.data(), rows.data(), rows.size(), p, state.location.data(), products, centred_row_.data());
    store_covariance(products, rows.size(), state);
}

void Concentration::estimate_pair(std::span<const std::uint64_t> first_rows, State& first,
                                  std::span<const std::uint64_t> second_rows, State& second) {
    const auto p = static_cast<std::size_t>(x_.cols());
    if (p > kMaxFixedOrder || first_rows.size() != second_rows.size()) {
        estimate(first_rows, first);
        estimate(second_rows, second);
        return;
    }
    const std::size_t m = first_rows.size();
    subset_estimate_pair(rows_.data(), first_rows.data(), second_rows.data(), m, p, pair_means_.data(), sums_.data());
    first.location = Eigen::Map<const Vector>(pair_means_.data(), x_.cols());
    second.location = Eigen::Map<const Vector>(pair_means_.data() + p, x_.cols());
    store_covariance(sums_.data(), m, first);
    store_covariance(sums_.data() + p * p, m, second);
}

// The covariance from the lower triangle of the products of m rows; the
// product is symmetric, so the mirror has the same bits.
void Concentration::store_covariance(const double* products, std::size_t m, State& state) const {
    const auto p = static_cast<std::size_t>(x_.cols());
    state.covariance.resize(x_.cols(), x_.cols());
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
    select_into(location, selected_);
    return selected_;
}

void Concentration::select_into(const Vector& location, std::vector<std::uint64_t>& rows) {
    const auto n = static_cast<std::size_t>(x_.rows());
    const auto p = static_cast<std::size_t>(x_.cols());
    forms_into_keys(x_.data(), n, p, location.data(), inverse_.data(), block_.data(), keys_.data());
    select_smallest(keys_, h_, scratch_, rows);
}

bool Concentration::step(State& state) {
    if (!invert(state.covariance)) return false;
    estimate(select(state.location), state);
    return true;
}

}  // namespace brimsel::multivariate::mcd
