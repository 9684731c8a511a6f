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

// (magnitude key, index): unique pairs, so their order is the stable order
// of the indices by magnitude.
using KeyedIndex = std::pair<std::uint64_t, std::uint64_t>;

// Buffers of one selection, reused from call to call.
struct SelectionWork {
    std::vector<std::uint64_t> keys;
    std::vector<std::uint64_t> selected;
    std::vector<std::uint64_t> ties;
    std::vector<KeyedIndex> picked;
    std::vector<KeyedIndex> spare;
    std::vector<std::size_t> count;
};

// Stable LSD radix sort on the keys, 11 bits a pass; the counts of every
// pass come from one read of the keys, and a pass whose digit is the same for
// every key moves nothing and is skipped. Stability keeps equal keys in their
// incoming order, which is index order.
void radix_sort_by_key(std::vector<KeyedIndex>& items, std::vector<KeyedIndex>& spare,
                       std::vector<std::size_t>& count) {
    constexpr int kBits = 11;
    constexpr int kPasses = (64 + kBits - 1) / kBits;
    constexpr std::size_t kBuckets = std::size_t{1} << kBits;
    const std::size_t n = items.size();
    spare.resize(n);
    count.assign(kBuckets * kPasses, 0);
    for (const auto& item : items)
        for (int d = 0; d < kPasses; ++d) ++count[d * kBuckets + ((item.first >> (d * kBits)) & (kBuckets - 1))];
    for (int d = 0; d < kPasses; ++d) {
        std::size_t* c = count.data() + d * kBuckets;
        const int shift = d * kBits;
        if (n == 0 || c[(items[0].first >> shift) & (kBuckets - 1)] == n) continue;
        std::size_t offset = 0;
        for (std::size_t b = 0; b < kBuckets; ++b) {
            const std::size_t here = c[b];
            c[b] = offset;
            offset += here;
        }
        for (const auto& item : items) spare[c[(item.first >> shift) & (kBuckets - 1)]++] = item;
        items.swap(spare);
    }
}

// Leaves the h smallest (magnitude key, index) pairs of r, in order, in
// `work.picked`: the h-th smallest key is found by selection, every key below
// it and then, by lower index first, as many keys equal to it as are still
// needed make up the set, and only that set is sorted.
void select_smallest_abs(const Vector& r, std::size_t h, SelectionWork& work) {
    const auto n = static_cast<std::size_t>(r.size());
    h = std::min(h, n);
    work.picked.clear();
    if (h == 0) return;
    work.keys.resize(n);
    const double* data = r.data();
    for (std::size_t i = 0; i < n; ++i) work.keys[i] = brimsel_core::magnitude_key(data[i]);
    // Selection on a copy: the keys stay in index order for the gathering.
    work.selected.assign(work.keys.begin(), work.keys.end());
    const auto nth = work.selected.begin() + static_cast<std::ptrdiff_t>(h - 1);
    std::nth_element(work.selected.begin(), nth, work.selected.end());
    const std::uint64_t cut = *nth;
    // Branch-free gathering: about half the keys fall below the cut, in no
    // predictable pattern. Every slot is written, and only kept ones advance.
    work.picked.resize(n + 1);
    work.ties.resize(n + 1);
    std::size_t below = 0;
    std::size_t tied = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = work.keys[i];
        work.picked[below] = {k, i};
        below += k < cut ? 1 : 0;
        work.ties[tied] = i;
        tied += k == cut ? 1 : 0;
    }
    // The keys equal to the cut are the largest of the set; the lowest
    // indices among them fill it up to h.
    work.picked.resize(h);
    for (std::size_t t = 0; below + t < h; ++t) work.picked[below + t] = {cut, work.ties[t]};
    radix_sort_by_key(work.picked, work.spare, work.count);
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
            const double r = residuals_(static_cast<Eigen::Index>(selection_.picked[k].second));
            sum += r * r;
        }
        return sum;
    }

    // Least squares on the h rows trimmed at β, taken in trimmed order.
    Result<Vector> step(const Vector& beta) {
        if (!is_last(beta)) trim(beta);
        for (std::size_t k = 0; k < h_; ++k) {
            const auto row = static_cast<Eigen::Index>(selection_.picked[k].second);
            rows_.row(static_cast<Eigen::Index>(k)) = x_.row(row);
            responses_(static_cast<Eigen::Index>(k)) = y_(row);
        }
        return wls::weighted_least_squares(rows_, responses_, unit_);
    }

private:
    void trim(const Vector& beta) {
        residuals_into(x_, y_, beta, residuals_);
        select_smallest_abs(residuals_, h_, selection_);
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
    SelectionWork selection_;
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
    SelectionWork work;
    select_smallest_abs(r, count, work);
    std::vector<std::uint64_t> out(count);
    for (std::size_t k = 0; k < count; ++k) out[k] = work.picked[k].second;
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
