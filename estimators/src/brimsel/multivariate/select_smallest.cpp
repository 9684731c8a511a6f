#include <brimsel/multivariate/select_smallest.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace brimsel::multivariate::mcd {

namespace {

// A sample of keys brackets the threshold so that the exact selection runs on
// the few keys between the brackets (Floyd and Rivest's idea). The brackets
// only decide how much work the selection does, never its result.
constexpr std::size_t kSample = 1024;
constexpr std::size_t kMargin = 48;  // about three standard deviations of a sample rank

constexpr std::size_t kSmall = 32;
constexpr int kMaxRounds = 64;

// Key of rank `rank` among keys[0, count), by quickselect with a three-way
// partition that writes without branching (the comparisons of distances are
// unpredictable); `spare` holds at least `count` keys. Both arrays are
// overwritten.
std::int64_t nth_key(std::int64_t* keys, std::size_t count, std::size_t rank, std::int64_t* spare) {
    for (int round = 0; count > kSmall && round < kMaxRounds; ++round) {
        const std::int64_t a = keys[0];
        const std::int64_t b = keys[count / 2];
        const std::int64_t c = keys[count - 1];
        const std::int64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        // Smaller keys fill `spare` from the front, larger ones from the back.
        std::size_t low = 0;
        std::size_t high = count;
        for (std::size_t i = 0; i < count; ++i) {
            const std::int64_t key = keys[i];
            spare[low] = key;
            low += static_cast<std::size_t>(key < pivot);
            spare[high - 1] = key;
            high -= static_cast<std::size_t>(key > pivot);
        }
        if (rank < low) {
            count = low;
        } else if (rank >= high) {
            spare += high;
            count -= high;
            rank -= high;
        } else {
            return pivot;
        }
        std::swap(keys, spare);
    }
    std::nth_element(keys, keys + rank, keys + count);
    return keys[rank];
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
    scratch.resize(3 * n);
    std::int64_t* work = scratch.data();
    std::int64_t* spare = work + n;
    std::int64_t* candidates = spare + n;
    std::size_t before = 0;  // keys below the candidates in work[0, count)
    std::size_t count = 0;
    if (n > 4 * kSample) {
        const std::size_t rank = h * kSample / n;
        auto sample_key = [&](std::size_t sample_rank) {
            for (std::size_t j = 0; j < kSample; ++j) work[j] = keys[j * n / kSample];
            return nth_key(work, kSample, sample_rank, spare);
        };
        const std::int64_t low = rank >= kMargin ? sample_key(rank - kMargin)
                                                 : std::numeric_limits<std::int64_t>::min();
        const std::int64_t high = rank + kMargin < kSample ? sample_key(rank + kMargin)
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
    // The selection reorders its keys; the candidates are counted from a copy.
    // Every key equal to the threshold is among them.
    std::copy(work, work + count, candidates);
    const std::size_t rank = h - before - 1;
    const std::int64_t threshold = nth_key(work, count, rank, spare);
    std::size_t below = before;
    std::size_t equal = 0;
    for (std::size_t i = 0; i < count; ++i) {
        below += static_cast<std::size_t>(candidates[i] < threshold);
        equal += static_cast<std::size_t>(candidates[i] == threshold);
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
