#include <brimsel/multivariate/select_smallest.hpp>

#include <algorithm>
#include <limits>

namespace brimsel::multivariate::mcd {

namespace {

// A sample of keys brackets the threshold so that the exact selection runs on
// the few keys between the brackets (Floyd and Rivest's idea). The brackets
// only decide how much work the selection does, never its result.
constexpr std::size_t kSample = 1024;
constexpr std::size_t kMargin = 48;  // about three standard deviations of a sample rank

// Key of rank `rank` among `keys`, by a selection that reorders them.
std::int64_t nth_key(std::int64_t* first, std::int64_t* last, std::size_t rank) {
    std::nth_element(first, first + rank, last);
    return first[rank];
}

}  // namespace

// The threshold key (the h-th smallest) comes from one selection; the rows
// then come out in ascending order from one pass, ties at the threshold going
// to the lowest rows.
__attribute__((target_clones("avx2", "default"))) void select_smallest(
    std::span<const std::int64_t> keys, std::size_t h, std::vector<std::int64_t>& scratch,
    std::vector<std::uint64_t>& rows) {
    const std::size_t n = keys.size();
    h = std::min(h, n);
    if (h == 0 || h == n) {
        rows.resize(h);
        for (std::size_t i = 0; i < h; ++i) rows[i] = i;
        return;
    }
    scratch.resize(n);
    std::int64_t* work = scratch.data();
    std::size_t before = 0;  // keys below the candidates in work[0, count)
    std::size_t count = 0;
    if (n > 4 * kSample) {
        for (std::size_t j = 0; j < kSample; ++j) work[j] = keys[j * n / kSample];
        const std::size_t rank = h * kSample / n;
        const std::int64_t low = rank >= kMargin ? nth_key(work, work + kSample, rank - kMargin)
                                                 : std::numeric_limits<std::int64_t>::min();
        const std::int64_t high = rank + kMargin < kSample
                                      ? nth_key(work, work + kSample, rank + kMargin)
                                      : std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t key = keys[i];
            before += static_cast<std::size_t>(key < low);
            work[count] = key;
            count += static_cast<std::size_t>(key >= low) & static_cast<std::size_t>(key <= high);
        }
        if (!(before < h && h <= before + count)) {
            before = 0;
            count = 0;
        }
    }
    if (count == 0) {
        std::copy(keys.begin(), keys.end(), work);
        count = n;
    }
    const std::size_t rank = h - before - 1;
    const std::int64_t threshold = nth_key(work, work + count, rank);
    // Every key equal to the threshold is among the candidates.
    std::size_t below = before;
    std::size_t equal = 0;
    for (std::size_t i = 0; i < count; ++i) {
        below += static_cast<std::size_t>(work[i] < threshold);
        equal += static_cast<std::size_t>(work[i] == threshold);
    }

    rows.resize(h + 1);  // a slot for the rows not taken
    std::size_t out = 0;
    // Branch-free: about half of the rows are taken, in no predictable order.
    if (below + equal == h) {
        for (std::size_t i = 0; i < n; ++i) {
            rows[out] = i;
            out += static_cast<std::size_t>(keys[i] <= threshold);
        }
    } else {
        // More keys equal the threshold than places are left: the lowest rows
        // among them are taken.
        std::size_t ties = h - below;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t key = keys[i];
            const std::size_t tie =
                static_cast<std::size_t>(key == threshold) & static_cast<std::size_t>(ties > 0);
            ties -= tie;
            rows[out] = i;
            out += static_cast<std::size_t>(key < threshold) | tie;
        }
    }
    rows.resize(h);
}

}  // namespace brimsel::multivariate::mcd
