#include <brimsel/regression/lts.hpp>

#include <algorithm>
#include <bit>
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
    std::vector<std::uint32_t> bucket;
    std::vector<std::size_t> count;
    std::vector<KeyedIndex> sorted;
};

// Sorts [first, last) of unique pairs.
void sort_bucket(KeyedIndex* first, KeyedIndex* last) {
    if (last - first > 16) {
        std::sort(first, last);
        return;
    }
    for (KeyedIndex* it = first + (last > first ? 1 : 0); it < last; ++it) {
        const KeyedIndex moving = *it;
        KeyedIndex* hole = it;
        for (; hole > first && moving < hole[-1]; --hole) *hole = hole[-1];
        *hole = moving;
    }
}

// Leaves the h smallest (magnitude key, index) pairs of r, in order, at the
// front of `work.sorted`. One stable distribution of all pairs into about n/2
// buckets by the leading bits of the key (keys of magnitudes grow like their
// logarithm, so the buckets fill evenly over the 32 binades below the largest
// finite magnitude; anything smaller shares the first bucket, infinities and
// NaNs the last), then only the buckets that reach the h-th pair are sorted.
// The bucket of a key never decreases with the key, a bucket keeps index
// order and the pairs are unique, so the front is exactly the first h pairs
// in (key, index) order.
void select_smallest_abs(const Vector& r, std::size_t h, SelectionWork& work) {
    constexpr std::uint64_t kInfinityKey = 0x7FF0'0000'0000'0000ull;
    constexpr std::uint64_t kSpan = std::uint64_t{32} << 52;
    const auto n = static_cast<std::size_t>(r.size());
    h = std::min(h, n);
    if (h == 0) return;
    work.keys.resize(n);
    const double* data = r.data();
    std::uint64_t lo = ~std::uint64_t{0};
    std::uint64_t top = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t k = brimsel_core::magnitude_key(data[i]);
        work.keys[i] = k;
        lo = std::min(lo, k);
        top = std::max(top, k < kInfinityKey ? k : 0);
    }
    top = std::max(top, lo);
    const std::uint64_t floor = std::max(lo, top > kSpan ? top - kSpan : 0);
    const int bucket_bits = std::clamp(static_cast<int>(std::bit_width(n)) - 1, 4, 16);
    const int shift = std::max(0, static_cast<int>(std::bit_width(top - floor)) - bucket_bits);
    const std::size_t buckets = static_cast<std::size_t>((top - floor) >> shift) + 1;
    const auto bucket = [=](std::uint64_t k) {
        return static_cast<std::size_t>((std::clamp(k, floor, top) - floor) >> shift);
    };
    work.count.assign(buckets + 2, 0);
    work.bucket.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t b = bucket(work.keys[i]);
        work.bucket[i] = static_cast<std::uint32_t>(b);
        ++work.count[b + 1];
    }
    std::size_t last = 0;
    for (std::size_t b = 1; b <= buckets; ++b) {
        work.count[b] += work.count[b - 1];
        if (work.count[b - 1] < h) last = b - 1;
    }
    // Only the buckets up to `last` are placed; every later pair is written to
    // the one slot past them (the start of bucket last + 1, which stays put),
    // so the loop has no branch.
    work.sorted.resize(work.count[last + 1] + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t b = std::min<std::size_t>(work.bucket[i], last + 1);
        const std::size_t slot = work.count[b];
        work.count[b] = slot + (b <= last ? 1 : 0);
        work.sorted[slot] = {work.keys[i], i};
    }
    // count[b] is now the end of bucket b.
    KeyedIndex* base = work.sorted.data();
    std::size_t begin = 0;
    for (std::size_t b = 0; b <= last; ++b) {
        sort_bucket(base + begin, base + work.count[b]);
        begin = work.count[b];
    }
}

// The LTS objective and C-step of one fit, sharing their buffers. The engine
// steps from the coefficients whose objective it has just evaluated, so the
// C-step reuses that trimmed set instead of recomputing it.
class LtsSearch {
public:
    LtsSearch(const Matrix& x, const Vector& y, std::size_t h) : x_(x), y_(y), h_(h), residuals_(x.rows()) {}

    // Sum of the h smallest squared residuals, in increasing magnitude.
    Result<double> objective(const Vector& beta) {
        trim(beta);
        double sum = 0.0;
        for (std::size_t k = 0; k < h_; ++k) {
            const double r = residuals_(static_cast<Eigen::Index>(selection_.sorted[k].second));
            sum += r * r;
        }
        return sum;
    }

    // Least squares on the h rows trimmed at β, taken in trimmed order.
    Result<Vector> step(const Vector& beta) {
        if (!is_last(beta)) trim(beta);
        rows_.resize(h_);
        for (std::size_t k = 0; k < h_; ++k) rows_[k] = selection_.sorted[k].second;
        return wls::unit_weight_least_squares(x_, y_, rows_, fit_);
    }

private:
    void trim(const Vector& beta) {
        residuals_into(x_, y_, beta, residuals_);
        select_smallest_abs(residuals_, h_, selection_);
        last_beta_ = beta;
        has_last_ = true;
    }

    // Bitwise, so that a hit reproduces the trimmed set exactly.
    bool is_last(const Vector& beta) const { return has_last_ && same_bits(beta, last_beta_); }

    const Matrix& x_;
    const Vector& y_;
    std::size_t h_;
    Vector residuals_;
    SelectionWork selection_;
    std::vector<std::uint64_t> rows_;
    wls::WlsWorkspace fit_;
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
    for (std::size_t k = 0; k < count; ++k) out[k] = work.sorted[k].second;
    return out;
}

Result<LtsFit> Lts::fit(const Matrix& x, const Vector& y) const { return fit_from_seed(x, y, seed); }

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
        if (!brimsel_core::is_positive(fraction) || !(fraction <= 1.0)) return RobustError::invalid_tuning(fraction);
        h = static_cast<std::uint64_t>(std::floor(fraction * static_cast<double>(n)));
    } else {
        h = (n + p + 1) / 2;
    }
    h = std::clamp(h, p, n);

    LtsSearch search(x, y, static_cast<std::size_t>(h));
    const subsample::ResampleConfig config{tol, max_iter, n_subsamples, 5, 2};
    BRIMSEL_TRY(subsample::Candidate best,
                subsample::fast_resample(
                    x, y, seed, config, [&search](const Vector& beta) { return search.objective(beta); },
                    [&search](const Vector& beta) { return search.step(beta); }));

    Vector r = residuals(x, y, best.coefficients);
    // The trimmed set of the final β, which need not be the set that
    // produced it.
    std::vector<std::uint64_t> subset = h_smallest_abs(r, h);
    std::sort(subset.begin(), subset.end());
    const brimsel_core::scale::Mad mad(brimsel_core::scale::kMadConsistency);
    BRIMSEL_TRY(const double scale, mad.scale(std::span<const double>(r.data(), r.size())));
    const double breakdown = static_cast<double>(n - h + 1) / static_cast<double>(n);
    return LtsFit{std::move(subset), std::move(best.coefficients), std::move(r), scale, best.objective, h, breakdown};
}

}  // namespace brimsel::regression::lts
