#include <brimsel/util/sample_indices.hpp>

#include <algorithm>
#include <numeric>
#include <unordered_set>
#include <utility>

#include <brimsel_core/fault.hpp>

namespace brimsel::util {
namespace {

// O(k^2) comparisons, no table of size n: the method for small k.
std::vector<std::uint64_t> sample_floyd(ChaCha8Stream& g, std::uint64_t n, std::uint64_t k) {
    std::vector<std::uint64_t> chosen;
    chosen.reserve(k);
    for (std::uint64_t v = n - k; v < n; ++v) {
        const std::uint64_t t = g.draw_below(v + 1);
        const auto it = std::find(chosen.begin(), chosen.end(), t);
        if (it != chosen.end()) *it = v;
        chosen.push_back(t);
    }
    return chosen;
}

// Partial Fisher-Yates over the full list; only reached for n < 2^32.
std::vector<std::uint64_t> sample_inplace(ChaCha8Stream& g, std::uint64_t n, std::uint64_t k) {
    std::vector<std::uint32_t> a(n);
    std::iota(a.begin(), a.end(), std::uint32_t{0});
    for (std::uint64_t i = 0; i < k; ++i) {
        const std::uint64_t c = i + g.draw_below(n - i);
        std::swap(a[i], a[c]);
    }
    return std::vector<std::uint64_t>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(k));
}

std::vector<std::uint64_t> sample_rejection(ChaCha8Stream& g, std::uint64_t n, std::uint64_t k) {
    std::vector<std::uint64_t> chosen;
    chosen.reserve(k);
    std::unordered_set<std::uint64_t> seen;
    seen.reserve(k);
    for (std::uint64_t i = 0; i < k; ++i) {
        std::uint64_t x = g.draw_below_by_rejection(n);
        while (!seen.insert(x).second) x = g.draw_below_by_rejection(n);
        chosen.push_back(x);
    }
    return chosen;
}

}  // namespace

std::vector<std::uint64_t> sample_indices(ChaCha8Stream& g, std::uint64_t n, std::uint64_t k) {
    if (k > n) brimsel_core::fault("sample_indices: cannot draw more indices than the population");
    if (n >= (std::uint64_t{1} << 32)) return sample_rejection(g, n, k);

    // The crossover points are computed in single precision; a different
    // rounding would move the method boundary and change which indices a seed yields.
    const std::size_t j = n >= 500000 ? 1 : 0;
    const float nf = static_cast<float>(n);
    const float kf = static_cast<float>(k);
    if (k <= 162) {
        constexpr float kA[2] = {1.6f, 8.0f / 45.0f};
        constexpr float kB[2] = {10.0f, 70.0f / 9.0f};
        const float m4 = kA[j] * kf;
        if (k > 11 && nf < (m4 + kB[j]) * kf) return sample_inplace(g, n, k);
        return sample_floyd(g, n, k);
    }
    constexpr float kC[2] = {270.0f, 330.0f / 9.0f};
    if (nf < kC[j] * kf) return sample_inplace(g, n, k);
    return sample_rejection(g, n, k);
}

}  // namespace brimsel::util
