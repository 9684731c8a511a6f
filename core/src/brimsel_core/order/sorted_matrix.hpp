#pragma once
// Order statistics of a sorted matrix without forming it (the selection of
// Johnson & Mitchell, and of Croux & Rousseeuw for Qn, with sampled pivots).
//
// A matrix type M describes the elements m.at(r, c) for the rows r < m.size()
// and the columns c in [m.begin(r), m.end(r)). `at` is defined on the whole
// square and is monotone under the IEEE 754 totalOrder: non-decreasing along
// every row, and down every column non-decreasing when M::kRisingRows, else
// non-increasing. Pairwise differences and means of a sorted sample have this
// shape because rounding is monotone. Every element is computed by `at` itself,
// so the statistics are exactly those of the formed matrix.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <brimsel_core/fault.hpp>
#include <brimsel_core/order/select.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::order {

namespace detail {

// cut[r] = the number of leading columns of row r, over the whole square,
// whose elements are below `key` (or not above it when kInclusive). The cut
// moves one way as r grows, so one sweep finds every row's cut in O(n).
template <bool kInclusive, class M>
void sweep_cut(const M& m, std::int64_t key, std::vector<std::size_t>& cut) {
    const std::size_t n = m.size();
    cut.resize(n);
    const auto below = [key](double v) {
        const std::int64_t k = total_order_key(v);
        return kInclusive ? k <= key : k < key;
    };
    std::size_t c = 0;
    if constexpr (M::kRisingRows) {
        for (std::size_t r = n; r-- > 0;) {
            while (c < n && below(m.at(r, c))) ++c;
            cut[r] = c;
        }
    } else {
        for (std::size_t r = 0; r < n; ++r) {
            while (c < n && below(m.at(r, c))) ++c;
            cut[r] = c;
        }
    }
}

}  // namespace detail

// The element at 0-based rank k of the matrix in ascending totalOrder.
// O(n) memory and O(n log n) time for the shapes above.
template <class M>
double select_in_sorted_matrix(const M& m, std::uint64_t k) {
    const std::size_t n = m.size();
    std::vector<std::size_t> lo(n);
    std::vector<std::size_t> hi(n);
    std::uint64_t remaining = 0;
    for (std::size_t r = 0; r < n; ++r) {
        lo[r] = m.begin(r);
        hi[r] = std::max(m.end(r), lo[r]);
        remaining += hi[r] - lo[r];
    }
    if (k >= remaining) fault("order statistic beyond the end of the matrix: index out of range");

    // The active elements are [lo[r], hi[r]) of every row and hold the ranks
    // base ... base + remaining - 1. Each round brackets rank k between two
    // pivots taken from an even sample of the active elements, counts the
    // elements below each by a sweep, and keeps the part that holds rank k.
    std::uint64_t base = 0;
    const std::uint64_t gather_limit = std::max<std::uint64_t>(4 * static_cast<std::uint64_t>(n), 4096);
    const std::size_t sample_size = std::clamp<std::size_t>(n, 1024, std::size_t{1} << 15);
    std::vector<double> sample;
    std::vector<std::size_t> cut_lo;
    std::vector<std::size_t> cut_hi;
    bool stalled = false;
    while (remaining > gather_limit) {
        sample.clear();
        const double step = static_cast<double>(remaining) / static_cast<double>(sample_size);
        double next = 0.5 * step;
        double seen = 0.0;
        for (std::size_t r = 0; r < n && sample.size() < sample_size; ++r) {
            const double len = static_cast<double>(hi[r] - lo[r]);
            while (sample.size() < sample_size && next < seen + len) {
                const auto offset = static_cast<std::size_t>(next - seen);
                sample.push_back(m.at(r, std::min(lo[r] + offset, hi[r] - 1)));
                next = (static_cast<double>(sample.size()) + 0.5) * step;
            }
            seen += len;
        }
        std::sort(sample.begin(), sample.end(), TotalOrderLess{});

        // A margin of a few standard deviations of the sample rank; none after
        // a round that kept everything, so that a single pivot splits the set.
        const double s = static_cast<double>(sample.size());
        const double target = static_cast<double>(k - base) / static_cast<double>(remaining) * s;
        const double margin = stalled ? 0.0 : 2.5 * std::sqrt(s);
        const auto last = static_cast<double>(sample.size() - 1);
        const auto low_index = static_cast<std::size_t>(std::clamp(std::floor(target - margin), 0.0, last));
        const auto high_index = static_cast<std::size_t>(std::clamp(std::ceil(target + margin), 0.0, last));
        const std::int64_t low_key = total_order_key(sample[low_index]);
        const std::int64_t high_key = total_order_key(sample[high_index]);

        detail::sweep_cut<false>(m, low_key, cut_lo);
        detail::sweep_cut<true>(m, high_key, cut_hi);
        std::uint64_t below = 0;
        std::uint64_t not_above = 0;
        for (std::size_t r = 0; r < n; ++r) {
            cut_lo[r] = std::clamp(cut_lo[r], lo[r], hi[r]);
            cut_hi[r] = std::clamp(cut_hi[r], lo[r], hi[r]);
            below += cut_lo[r] - lo[r];
            not_above += cut_hi[r] - lo[r];
        }

        const std::uint64_t rank = k - base;
        const std::uint64_t before = remaining;
        if (rank < below) {
            hi.swap(cut_lo);
            remaining = below;
        } else if (rank < not_above) {
            if (low_key == high_key) return sample[low_index];
            lo.swap(cut_lo);
            hi.swap(cut_hi);
            base += below;
            remaining = not_above - below;
        } else {
            lo.swap(cut_hi);
            base += not_above;
            remaining -= not_above;
        }
        stalled = remaining == before;
    }

    std::vector<double> rest;
    rest.reserve(static_cast<std::size_t>(remaining));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = lo[r]; c < hi[r]; ++c) rest.push_back(m.at(r, c));
    }
    return select_kth(rest, static_cast<std::size_t>(k - base));
}

// The element at rank k + 1, given `value`, the element at rank k; for the
// second middle element of an even count. O(n).
template <class M>
double next_in_sorted_matrix(const M& m, double value, std::uint64_t k) {
    std::vector<std::size_t> cut;
    detail::sweep_cut<true>(m, total_order_key(value), cut);
    std::uint64_t not_above = 0;
    bool found = false;
    double next = value;
    for (std::size_t r = 0; r < m.size(); ++r) {
        const std::size_t begin = m.begin(r);
        const std::size_t end = std::max(m.end(r), begin);
        const std::size_t c = std::clamp(cut[r], begin, end);
        not_above += c - begin;
        if (c < end) {
            const double candidate = m.at(r, c);
            if (!found || total_order_less(candidate, next)) next = candidate;
            found = true;
        }
    }
    if (not_above > k + 1) return value;
    if (!found) fault("order statistic beyond the end of the matrix: index out of range");
    return next;
}

}  // namespace brimsel_core::order
