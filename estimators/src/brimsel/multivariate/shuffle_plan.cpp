#include <brimsel/multivariate/shuffle_plan.hpp>

#include <bit>
#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace brimsel::multivariate::mcd {

namespace {

// Applies swaps to the first `tracked` positions only: a swap (i, j) with
// i ≥ tracked only brings entry i (still i itself) to position j.
struct PrefixSwap {
    std::uint64_t* prefix;
    std::uint64_t tracked;

    void operator()(std::uint64_t i, std::uint64_t j) const {
        if (i < tracked) std::swap(prefix[i], prefix[j]);
        else if (j < tracked) prefix[j] = i;
    }
};

constexpr std::size_t kLanes = 8;

// Eight two-position chunks from eight buffered words, positions from i on
// (all at least `tracked`). False, taking nothing, when a draw needs its
// extra word. Otherwise writes the partners below `tracked` into the prefix.
using PairsKernel = bool (*)(const std::uint32_t* words, const std::uint32_t* bounds, const double* reciprocals,
                             std::uint64_t i, std::uint64_t tracked, std::uint64_t* prefix);

#if defined(__x86_64__)
__attribute__((target("avx512f"))) bool pairs_avx512(const std::uint32_t* words, const std::uint32_t* bounds,
                                                     const double* reciprocals, std::uint64_t i, std::uint64_t tracked,
                                                     std::uint64_t* prefix) {
    // All lanes; the masked forms avoid GCC's false uninitialised warnings
    // about the unmasked intrinsics' undefined pass-through operand.
    constexpr __mmask8 kAll = 0xFF;
    const __m512i bound =
        _mm512_maskz_cvtepu32_epi64(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bounds)));
    const __m512i m = _mm512_maskz_mul_epu32(
        kAll, _mm512_maskz_cvtepu32_epi64(kAll, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words))), bound);
    // draw_below's test for the extra word: low half > 2^32 − bound.
    const __m512i low = _mm512_and_si512(m, _mm512_set1_epi64(0xFFFFFFFF));
    if (_mm512_cmpgt_epu64_mask(_mm512_add_epi64(low, bound), _mm512_set1_epi64(std::int64_t{1} << 32))) return false;
    const __m512i value = _mm512_maskz_srli_epi64(kAll, m, 32);
    // Radices i + 1, i + 3, …: the first position of each chunk.
    const __m512i radix = _mm512_add_epi64(_mm512_set1_epi64(static_cast<std::int64_t>(i + 1)),
                                           _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0));
    // The quotient from a double division by reciprocal is off by at most
    // one (the values are below 2^32, the radices below 2^16); the remainder
    // puts it right.
    const __m512d quotient_estimate = _mm512_maskz_roundscale_pd(
        kAll,
        _mm512_mul_pd(_mm512_maskz_cvtepu32_pd(kAll, _mm512_maskz_cvtepi64_epi32(kAll, value)),
                      _mm512_loadu_pd(reciprocals)),
        _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    __m512i quotient = _mm512_maskz_cvtepu32_epi64(kAll, _mm512_maskz_cvttpd_epu32(kAll, quotient_estimate));
    __m512i remainder = _mm512_sub_epi64(value, _mm512_maskz_mul_epu32(kAll, quotient, radix));
    const __mmask8 over = _mm512_cmplt_epi64_mask(remainder, _mm512_setzero_si512());
    remainder = _mm512_mask_add_epi64(remainder, over, remainder, radix);
    quotient = _mm512_mask_sub_epi64(quotient, over, quotient, _mm512_set1_epi64(1));
    const __mmask8 under = _mm512_cmpge_epi64_mask(remainder, radix);
    remainder = _mm512_mask_sub_epi64(remainder, under, remainder, radix);
    quotient = _mm512_mask_add_epi64(quotient, under, quotient, _mm512_set1_epi64(1));
    const __m512i limit = _mm512_set1_epi64(static_cast<std::int64_t>(tracked));
    const __mmask8 first_hit = _mm512_cmplt_epu64_mask(remainder, limit);
    const __mmask8 second_hit = _mm512_cmplt_epu64_mask(quotient, limit);
    if ((first_hit | second_hit) == 0) return true;
    alignas(64) std::uint64_t remainders[kLanes];
    alignas(64) std::uint64_t quotients[kLanes];
    _mm512_store_si512(remainders, remainder);
    _mm512_store_si512(quotients, quotient);
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
        if (first_hit >> lane & 1) prefix[remainders[lane]] = i + 2 * lane;
        if (second_hit >> lane & 1) prefix[quotients[lane]] = i + 2 * lane + 1;
    }
    return true;
}

PairsKernel pick_pairs_kernel() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") ? pairs_avx512 : nullptr;
}
#else
PairsKernel pick_pairs_kernel() { return nullptr; }
#endif

}  // namespace

ShufflePlan::ShufflePlan(std::uint64_t length) : length_(length) {
    using namespace shuffle_detail;
    if (length >= kWordRange - 1 || length < 2) return;
    inverses_.assign(length, 0);
    for (std::uint64_t i = 1; i < length;) {
        const auto [bound, positions] = chunk_from(i + 1);
        chunks_.push_back({static_cast<std::uint32_t>(bound), positions});
        for (std::uint32_t k = 0; k + 1 < positions && i + k < length; ++k)
            inverses_[i + k] = Divisor(static_cast<std::uint32_t>(i + k + 1)).inverse;
        i += positions;
    }
    // Chunk sizes only shrink along the list; the last chunk may be cut.
    std::uint64_t position = 1;
    std::size_t c = 0;
    for (; c + 1 < chunks_.size() && chunks_[c].positions > 2; ++c) position += chunks_[c].positions;
    pairs_begin_ = pairs_end_ = c;
    pairs_position_ = position;
    while (pairs_end_ + 1 < chunks_.size() && chunks_[pairs_end_].positions == 2) {
        pair_bounds_.push_back(chunks_[pairs_end_].bound);
        pair_reciprocals_.push_back(1.0 / static_cast<double>(position + 2 * (pairs_end_ - c) + 1));
        ++pairs_end_;
    }
}

void ShufflePlan::shuffle_prefix(util::ChaCha8Stream& generator, std::uint64_t tracked, std::uint64_t* prefix) const {
    static const PairsKernel kernel = pick_pairs_kernel();
    PrefixSwap swap{prefix, tracked};
    if (!kernel || length_ >= shuffle_detail::kWordRange - 1 || length_ < 2 || pairs_position_ < tracked) {
        for_each_swap(generator, swap);
        return;
    }
    swap(std::uint64_t{0}, std::uint64_t{0});
    std::uint64_t i = run_chunks(generator, swap, 0, pairs_begin_, 1);
    std::size_t c = pairs_begin_;
    while (c < pairs_end_) {
        const std::size_t k = c - pairs_begin_;
        if (pairs_end_ - c >= kLanes && generator.buffered().size() >= kLanes &&
            kernel(generator.buffered().data(), pair_bounds_.data() + k, pair_reciprocals_.data() + k, i, tracked,
                   prefix)) {
            generator.skip(kLanes);
            c += kLanes;
            i += 2 * kLanes;
        } else {
            i = run_chunks(generator, swap, c, c + 1, i);
            ++c;
        }
    }
    run_last_chunk(generator, swap, run_chunks(generator, swap, pairs_end_, chunks_.size() - 1, i));
}

}  // namespace brimsel::multivariate::mcd
