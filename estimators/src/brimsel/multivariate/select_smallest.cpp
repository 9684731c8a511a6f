#include <brimsel/multivariate/select_smallest.hpp>

#include <algorithm>
#include <bit>
#include <limits>
#include <tuple>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brimsel::multivariate::mcd {

namespace {

// A sample of keys brackets the threshold so that the exact selection runs on
// the few keys between the brackets (Floyd and Rivest's idea). The brackets
// only decide how much work the selection does, never its result.
constexpr std::size_t kSample = 512;
constexpr std::size_t kMargin = 34;  // about three standard deviations of a sample rank

constexpr std::size_t kSmall = 32;
constexpr int kMaxRounds = 64;

// The three passes over keys, written once plainly and once with AVX-512
// compress (eight keys per step, no branches); a CPU probe picks one. They
// produce the same counts and the same sets of keys; only the order of keys
// within a partition may differ, and nothing reads that order.
struct Passes {
    // Keys below the pivot to the front of `out`, keys above it to the back:
    // returns (number below, count − number above).
    std::pair<std::size_t, std::size_t> (*partition)(const std::int64_t* keys, std::size_t count, std::int64_t pivot,
                                                     std::int64_t* out);
    // Copies the keys in [low, high] to `out`: returns (keys below low, keys copied).
    std::pair<std::size_t, std::size_t> (*bracket)(const std::int64_t* keys, std::size_t n, std::int64_t low,
                                                   std::int64_t high, std::int64_t* out);
    // The rows whose key is at most `threshold`, ascending: returns their number.
    std::size_t (*take)(const std::int64_t* keys, std::size_t n, std::int64_t threshold, std::uint64_t* rows);
};

std::pair<std::size_t, std::size_t> partition_plain(const std::int64_t* keys, std::size_t count, std::int64_t pivot,
                                                    std::int64_t* out) {
    std::size_t low = 0;
    std::size_t high = count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t key = keys[i];
        out[low] = key;
        low += static_cast<std::size_t>(key < pivot);
        out[high - 1] = key;
        high -= static_cast<std::size_t>(key > pivot);
    }
    return {low, high};
}

std::pair<std::size_t, std::size_t> bracket_plain(const std::int64_t* keys, std::size_t n, std::int64_t low,
                                                  std::int64_t high, std::int64_t* out) {
    std::size_t before = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t key = keys[i];
        before += static_cast<std::size_t>(key < low);
        out[count] = key;
        count += static_cast<std::size_t>(key >= low) & static_cast<std::size_t>(key <= high);
    }
    return {before, count};
}

// Writes one slot past the rows taken.
std::size_t take_plain(const std::int64_t* keys, std::size_t n, std::int64_t threshold, std::uint64_t* rows) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        rows[out] = i;
        out += static_cast<std::size_t>(keys[i] <= threshold);
    }
    return out;
}

#if defined(__x86_64__)
#define BRIMSEL_AVX512 __attribute__((target("avx512f")))

// Lanes of the final, partial step.
BRIMSEL_AVX512 inline __mmask8 lanes_left(std::size_t left) {
    return left >= 8 ? static_cast<__mmask8>(0xFF) : static_cast<__mmask8>((1u << left) - 1);
}

// The lanes of v selected by `which`, packed and stored at out.
BRIMSEL_AVX512 inline unsigned store_packed(void* out, __mmask8 which, __m512i v) {
    const auto count = static_cast<unsigned>(std::popcount(static_cast<unsigned>(which)));
    _mm512_mask_storeu_epi64(out, static_cast<__mmask8>((1u << count) - 1), _mm512_maskz_compress_epi64(which, v));
    return count;
}

BRIMSEL_AVX512 std::pair<std::size_t, std::size_t> partition_avx512(const std::int64_t* keys, std::size_t count,
                                                                    std::int64_t pivot, std::int64_t* out) {
    const __m512i p = _mm512_set1_epi64(pivot);
    std::size_t low = 0;
    std::size_t high = count;
    for (std::size_t i = 0; i < count; i += 8) {
        const __mmask8 valid = lanes_left(count - i);
        const __m512i v = _mm512_maskz_loadu_epi64(valid, keys + i);
        const __mmask8 above = _mm512_mask_cmpgt_epi64_mask(valid, v, p);
        low += store_packed(out + low, _mm512_mask_cmplt_epi64_mask(valid, v, p), v);
        high -= static_cast<std::size_t>(std::popcount(static_cast<unsigned>(above)));
        store_packed(out + high, above, v);
    }
    return {low, high};
}

BRIMSEL_AVX512 std::pair<std::size_t, std::size_t> bracket_avx512(const std::int64_t* keys, std::size_t n,
                                                                  std::int64_t low, std::int64_t high,
                                                                  std::int64_t* out) {
    const __m512i lo = _mm512_set1_epi64(low);
    const __m512i hi = _mm512_set1_epi64(high);
    std::size_t before = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        const __mmask8 valid = lanes_left(n - i);
        const __m512i v = _mm512_maskz_loadu_epi64(valid, keys + i);
        const __mmask8 below = _mm512_mask_cmplt_epi64_mask(valid, v, lo);
        before += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(below)));
        const __mmask8 inside = _mm512_mask_cmple_epi64_mask(valid & static_cast<__mmask8>(~below), v, hi);
        count += store_packed(out + count, inside, v);
    }
    return {before, count};
}

BRIMSEL_AVX512 std::size_t take_avx512(const std::int64_t* keys, std::size_t n, std::int64_t threshold,
                                       std::uint64_t* rows) {
    const __m512i t = _mm512_set1_epi64(threshold);
    const __m512i step = _mm512_set1_epi64(8);
    __m512i index = _mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0);
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; i += 8) {
        const __mmask8 valid = lanes_left(n - i);
        const __m512i v = _mm512_maskz_loadu_epi64(valid, keys + i);
        out += store_packed(rows + out, _mm512_mask_cmple_epi64_mask(valid, v, t), index);
        index = _mm512_add_epi64(index, step);
    }
    return out;
}
#undef BRIMSEL_AVX512

Passes pick_passes() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return {partition_avx512, bracket_avx512, take_avx512};
    return {partition_plain, bracket_plain, take_plain};
}
#else
Passes pick_passes() { return {partition_plain, bracket_plain, take_plain}; }
#endif

const Passes& passes() {
    static const Passes chosen = pick_passes();
    return chosen;
}

// Key of rank `rank` among keys[0, count), by quickselect with a three-way
// partition that writes without branching (the comparisons of distances are
// unpredictable); `spare` holds at least `count` keys. Both arrays are
// overwritten.
std::int64_t nth_key(const Passes& passes, std::int64_t* keys, std::size_t count, std::size_t rank,
                     std::int64_t* spare) {
    for (int round = 0; count > kSmall && round < kMaxRounds; ++round) {
        const std::int64_t a = keys[0];
        const std::int64_t b = keys[count / 2];
        const std::int64_t c = keys[count - 1];
        const std::int64_t pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        // Smaller keys fill `spare` from the front, larger ones from the back.
        const auto [low, high] = passes.partition(keys, count, pivot, spare);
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

// The threshold key (the h-th smallest) comes from one selection; the rows
// then come out in ascending order from one pass, ties at the threshold going
// to the lowest rows.
__attribute__((target_clones("avx2", "default"))) void select_with(const Passes& passes,
                                                                   std::span<const std::int64_t> keys, std::size_t h,
                                                                   std::vector<std::int64_t>& scratch,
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
            return nth_key(passes, work, kSample, sample_rank, spare);
        };
        const std::int64_t low =
            rank >= kMargin ? sample_key(rank - kMargin) : std::numeric_limits<std::int64_t>::min();
        const std::int64_t high =
            rank + kMargin < kSample ? sample_key(rank + kMargin) : std::numeric_limits<std::int64_t>::max();
        std::tie(before, count) = passes.bracket(keys.data(), n, low, high, work);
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
    const std::int64_t threshold = nth_key(passes, work, count, rank, spare);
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
        out = passes.take(keys.data(), n, threshold, rows.data());
    } else {
        // More keys equal the threshold than places are left: the lowest rows
        // among them are taken.
        std::size_t ties = h - below;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int64_t key = keys[i];
            const std::size_t tie = static_cast<std::size_t>(key == threshold) & static_cast<std::size_t>(ties > 0);
            ties -= tie;
            rows[out] = i;
            out += static_cast<std::size_t>(key < threshold) | tie;
        }
    }
    rows.resize(h);
}

}  // namespace

void select_smallest(std::span<const std::int64_t> keys, std::size_t h, std::vector<std::int64_t>& scratch,
                     std::vector<std::uint64_t>& rows) {
    select_with(passes(), keys, h, scratch, rows);
}

void detail::select_smallest_plain(std::span<const std::int64_t> keys, std::size_t h,
                                   std::vector<std::int64_t>& scratch, std::vector<std::uint64_t>& rows) {
    select_with({partition_plain, bracket_plain, take_plain}, keys, h, scratch, rows);
}

}  // namespace brimsel::multivariate::mcd
