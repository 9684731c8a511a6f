#include <brimsel/regression/theil_sen.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <brimsel_core/order/median.hpp>
#include <brimsel_core/order/pass_select.hpp>

namespace brimsel::regression::theil_sen {

using brimsel_core::Result;
using brimsel_core::RobustError;

namespace {

// The slopes (y_j - y_i) / (x_j - x_i), i < j, of the pairs whose abscissae
// differ; a NaN difference is not zero, so such a pair gives a NaN slope.
struct PairSlopes {
    std::span<const double> x;
    std::span<const double> y;

    template <class Sink>
    void visit(Sink&& sink) const {
        constexpr std::size_t kBlock = 512;
        std::array<double, kBlock> block;
        const std::size_t n = x.size();
        for (std::size_t i = 0; i < n; ++i) {
            const double xi = x[i];
            const double yi = y[i];
            for (std::size_t j0 = i + 1; j0 < n; j0 += kBlock) {
                const std::size_t len = std::min(kBlock, n - j0);
                // All slopes first, in a loop the compiler can vectorise;
                // then those of equal abscissae are dropped.
                for (std::size_t t = 0; t < len; ++t) block[t] = (y[j0 + t] - yi) / (x[j0 + t] - xi);
                std::size_t kept = 0;
                for (std::size_t t = 0; t < len; ++t) {
                    block[kept] = block[t];
                    kept += static_cast<std::size_t>(!(x[j0 + t] - xi == 0.0));
                }
                sink(block.data(), kept);
            }
        }
    }

    bool draw(std::uint64_t word, double& value) const {
        auto i = static_cast<std::size_t>((word & 0xFFFFFFFFu) % x.size());
        auto j = static_cast<std::size_t>((word >> 32) % x.size());
        if (i == j) return false;
        if (i > j) std::swap(i, j);
        const double dx = x[j] - x[i];
        if (dx == 0.0) return false;
        value = (y[j] - y[i]) / dx;
        return true;
    }
};

// The number of pairs whose abscissae differ: all pairs but those of equal
// finite values (-0 equal to +0); an infinite or NaN abscissa differs from
// every other by a non-zero or NaN amount.
std::uint64_t distinct_pairs(std::span<const double> x) {
    std::vector<double> finite;
    finite.reserve(x.size());
    for (const double v : x) {
        if (std::isfinite(v)) finite.push_back(v);
    }
    std::sort(finite.begin(), finite.end());
    const auto n = static_cast<std::uint64_t>(x.size());
    std::uint64_t pairs = n * (n - 1) / 2;
    for (std::size_t start = 0; start < finite.size();) {
        std::size_t stop = start + 1;
        while (stop < finite.size() && finite[stop] == finite[start]) ++stop;
        const std::uint64_t run = stop - start;
        pairs -= run * (run - 1) / 2;
        start = stop;
    }
    return pairs;
}

}  // namespace

Result<TheilSenLine> theil_sen(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) return RobustError::dimension_mismatch(x.size(), y.size());
    const std::size_t n = y.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    const std::uint64_t count = distinct_pairs(x);
    if (count == 0) return RobustError::singular();
    const bool odd = count % 2 == 1;
    const std::uint64_t upper = count / 2;
    const std::uint64_t lower = odd ? upper : upper - 1;
    const std::size_t capacity = std::max<std::size_t>(8 * n, std::size_t{1} << 20);
    const auto middle = brimsel_core::order::select_by_passes(PairSlopes{x, y}, count, lower, upper, capacity);
    const double slope = brimsel_core::order::middle(middle[0], middle[1], odd);

    std::vector<double> residuals(n);
    for (std::size_t i = 0; i < n; ++i) residuals[i] = y[i] - x[i] * slope;
    return TheilSenLine{slope, brimsel_core::order::select_median(residuals)};
}

}  // namespace brimsel::regression::theil_sen
