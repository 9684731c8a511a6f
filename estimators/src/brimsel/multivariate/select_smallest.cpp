#include <brimsel/multivariate/select_smallest.hpp>

#include <algorithm>

namespace brimsel::multivariate::mcd {

void select_smallest(std::span<const std::int64_t> keys, std::size_t h,
                     std::vector<std::int64_t>& scratch, std::vector<std::uint64_t>& rows) {
    const std::size_t n = keys.size();
    h = std::min(h, n);
    rows.resize(h);
    if (h == 0) return;
    if (h == n) {
        for (std::size_t i = 0; i < n; ++i) rows[i] = i;
        return;
    }
    scratch.assign(keys.begin(), keys.end());
    const auto nth = scratch.begin() + static_cast<std::ptrdiff_t>(h - 1);
    std::nth_element(scratch.begin(), nth, scratch.end());
    const std::int64_t threshold = *nth;
    std::size_t below = 0;
    for (std::size_t i = 0; i < n; ++i) below += keys[i] < threshold ? 1 : 0;
    // Of the keys equal to the threshold, the lowest rows come first.
    std::size_t ties = h - below;
    std::size_t out = 0;
    for (std::size_t i = 0; i < n && out < h; ++i) {
        const std::int64_t key = keys[i];
        if (key < threshold || (key == threshold && ties > 0)) {
            if (key == threshold) --ties;
            rows[out++] = i;
        }
    }
}

}  // namespace brimsel::multivariate::mcd
