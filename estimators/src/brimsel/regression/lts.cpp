#include <brimsel/regression/lts.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include <brimsel_core/positive.hpp>
#include <brimsel/regression/residuals.hpp>
#include <brimsel/regression/subsample.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/scale.hpp>
#include <brimsel_core/total_order.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace brimsel::regression::lts {

using brimsel_core::RobustError;

namespace {

// (magnitude key, index): unique pairs, so any sort of them is the stable
// sort of the indices by magnitude.
using KeyedIndex = std::pair<std::uint64_t, std::uint64_t>;

// Leaves the h smallest-magnitude entries of r, in order, at the front of
// `work`.
void select_smallest_abs(const Vector& r, std::size_t h, std::vector<KeyedIndex>& work) {
    const auto n = static_cast<std::size_t>(r.size());
    work.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        work[i] = {brimsel_core::magnitude_key(r(static_cast<Eigen::Index>(i))), i};
    h = std::min(h, n);
    const auto head = work.begin() + static_cast<std::ptrdiff_t>(h);
    std::nth_element(work.begin(), head, work.end());
    std::sort(work.begin(), head);
}

// The LTS objective and C-step of one fit, sharing their buffers. The engine
// steps from the coefficients whose objective it has just evaluated, so the
// C-step reuses that trimmed set instead of recomputing it.
class LtsSearch {
public:
    LtsSearch(const Matrix& x, const Vector& y, std::size_t h)
        : x_(x), y_(y), h_(h), residuals_(x.rows()), rows_(static_cast<Eigen::Index>(h), x.cols()),
          responses_(static_cast<Eigen::Index>(h)),
          unit_(Vector::Ones(static_cast<Eigen::Index>(h))) {}

    // Sum of the h smallest squared residuals, in increasing magnitude.
    Result<double> objective(const Vector& beta) {
        trim(beta);
        double sum = 0.0;
        for (std::size_t k = 0; k < h_; ++k) {
            const double r = residuals_(static_cast<Eigen::Index>(order_[k].second));
            sum += r * r;
        }
        return sum;
    }

    // Least squares on the h rows trimmed at β, taken in trimmed order.
    Result<Vector> step(const Vector& beta) {
        if (!is_last(beta)) trim(beta);
        for (std::size_t k = 0; k < h_; ++k) {
            const auto row = static_cast<Eigen::Index>(order_[k].second);
            rows_.row(static_cast<Eigen::Index>(k)) = x_.row(row);
            responses_(static_cast<Eigen::Index>(k)) = y_(row);
        }
        return wls::weighted_least_squares(rows_, responses_, unit_);
    }

private:
    void trim(const Vector& beta) {
        residuals_into(x_, y_, beta, residuals_);
        select_smallest_abs(residuals_, h_, order_);
        last_beta_ = beta;
        has_last_ = true;
    }

    // Bitwise, so that a hit reproduces the trimmed set exactly.
    bool is_last(const Vector& beta) const {
        return has_last_ && same_bits(beta, last_beta_);
    }

    const Matrix& x_;
    const Vector& y_;
    std::size_t h_;
    Vector residuals_;
    std::vector<KeyedIndex> order_;
    Matrix rows_;
    Vector responses_;
    Vector unit_;
    Vector last_beta_;
    bool has_last_ = false;
};

}  // namespace

std::vector<std::uint64_t> h_smallest_abs(const Vector& r, std::uint64_t h) {
    const auto n = static_cast<std::uint64_t>(r.size());
    const auto count = static_cast<std::size_t>(std::min(h, n));
    std::vector<KeyedIndex> work;
    select_smallest_abs(r, count, work);
    std::vector<std::uint64_t> out(count);
    for (std::size_t k = 0; k < count; ++k) out[k] = work[k].second;
    return out;
}

Result<LtsFit> Lts::fit(const Matrix& x, const Vector& y) const {
    return fit_from_seed(x, y, seed);
}

Result<LtsFit> Lts::fit_from_seed(const Matrix& x, const Vector& y, std::uint64_t seed) const {
    const auto n = static_cast<std::uint64_t>(x.rows());
    const auto p = static_cast<std::uint64_t>(x.cols());
    if (p == 0) return RobustError::singular();
    if (static_cast<std::uint64_t>(y.size()) != n)
        return RobustError::dimension_mismatch(n, static_cast<std::uint64_t>(y.size()));
    if (n < p) return RobustError::insufficient_data(p, n);

    std::uint64_t h;
    if (coverage) {
        const double fraction = *coverage;
        if (!brimsel_core::is_positive(fraction) || !(fraction <= 1.0))
            return RobustError::invalid_tuning(fraction);
        h = static_cast<std::uint64_t>(std::floor(fraction * static_cast<double>(n)));
    } else {
        h = (n + p + 1) / 2;
    }
    h = std::clamp(h, p, n);

    LtsSearch search(x, y, static_cast<std::size_t>(h));
    const subsample::ResampleConfig config{tol, max_iter, n_subsamples, 5, 2};
    BRIMSEL_TRY(subsample::Candidate best,
                subsample::fast_resample(
                    x, y, seed, config,
                    [&search](const Vector& beta) { return search.objective(beta); },
                    [&search](const Vector& beta) { return search.step(beta); }));

    Vector r = residuals(x, y, best.coefficients);
    // The trimmed set of the final β, which need not be the set that
    // produced it.
    std::vector<std::uint64_t> subset = h_smallest_abs(r, h);
    std::sort(subset.begin(), subset.end());
    const brimsel_core::scale::Mad mad(brimsel_core::scale::kMadConsistency);
    BRIMSEL_TRY(const double scale, mad.scale(std::span<const double>(r.data(), r.size())));
    const double breakdown = static_cast<double>(n - h + 1) / static_cast<double>(n);
    return LtsFit{std::move(subset), std::move(best.coefficients), std::move(r), scale,
                  best.objective, h, breakdown};
}

}  // namespace brimsel::regression::lts
