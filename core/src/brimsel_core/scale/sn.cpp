#include <brimsel_core/scale/sn.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include <brimsel_core/order/finite_part.hpp>
#include <brimsel_core/order/select.hpp>
#include <brimsel_core/positive.hpp>

namespace brimsel_core::scale {

namespace {

// Small-sample correction factors for n = 2 ... 9.
constexpr std::array<double, 8> kSmallSampleFactor = {0.743, 1.851, 0.954, 1.351, 0.993, 1.198, 1.005, 1.131};

double correction(std::size_t n) {
    if (n <= 9) return kSmallSampleFactor[n - 2];
    if (n % 2 == 0) return 1.0;
    const double count = static_cast<double>(n);
    return count / (count - 0.9);
}

// a[i] = the element at rank k (0-based) of |x[i] - x[j]| over all j, for a
// sorted finite sample x with k < x.size(). The k + 1 nearest values of x[i]
// form a window [l, l + k] around i, whose rank-k distance is the larger of
// its two end distances; with l* the first window whose left end is no farther
// than its right end, the answer is the better of windows l* and l* - 1. The
// distances on each side are sorted because rounding is monotone, and l* never
// moves left as i grows, so one sweep serves every i.
void window_distances(const std::vector<double>& x, std::size_t k, std::vector<double>& a) {
    const std::size_t f = x.size();
    const std::size_t last = f - 1 - k;  // the last window start
    const auto left = [&](std::size_t i, std::size_t l) { return x[i] - x[l]; };
    const auto right = [&](std::size_t i, std::size_t l) { return x[l + k] - x[i]; };
    std::size_t l = 0;
    for (std::size_t i = 0; i < f; ++i) {
        while (l <= last && !(left(i, l) <= right(i, l))) ++l;
        const std::size_t first = i > k ? i - k : 0;  // windows that hold i
        const std::size_t final = std::min(i, last);
        double d;
        if (l < first) {
            d = right(i, first);
        } else if (l > final) {
            d = left(i, final);
        } else {
            d = right(i, l);
            if (l > first) d = std::min(d, left(i, l - 1));
        }
        a.push_back(std::fabs(d));
    }
}

}  // namespace

Result<double> Sn::scale(std::span<const double> data) const {
    const std::size_t n = data.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    // a_i, the high median of the distances from x_i, ranks the finite
    // values' distances (at most +inf by overflow) before the distances to
    // infinite values (+inf) and those that are NaN (to a NaN, or between
    // equal infinities).
    const std::size_t k = n / 2;
    const order::FinitePart part = order::finite_part(data);
    const std::size_t f = part.sorted.size();
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> a;
    a.reserve(n);
    if (k < f) {
        window_distances(part.sorted, k, a);
    } else {
        const double beyond = k < n - part.nan ? inf : nan;
        a.assign(f, beyond);
    }
    a.insert(a.end(), part.positive_infinite, k < f + part.negative_infinite ? inf : nan);
    a.insert(a.end(), part.negative_infinite, k < f + part.positive_infinite ? inf : nan);
    a.insert(a.end(), part.nan, nan);
    const double d = order::select_kth(a, (n - 1) / 2);  // low median

    const double factor = finite_sample_correction ? correction(n) : 1.0;
    const double result = d * (factor * consistency);
    if (!is_positive(result)) return RobustError::degenerate_scale();
    return result;
}

}  // namespace brimsel_core::scale
