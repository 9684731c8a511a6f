#include <brimsel/regression/theil_sen.hpp>

#include <vector>

#include <brimsel/util/median.hpp>

namespace brimsel::regression::theil_sen {

using brimsel_core::Result;
using brimsel_core::RobustError;

Result<TheilSenLine> theil_sen(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) return RobustError::dimension_mismatch(x.size(), y.size());
    const std::size_t n = y.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    std::vector<double> slopes;
    slopes.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const double dx = x[j] - x[i];
            // A NaN dx is kept: it contributes a NaN slope.
            if (dx == 0.0) continue;
            slopes.push_back((y[j] - y[i]) / dx);
        }
    }
    if (slopes.empty()) return RobustError::singular();
    const double slope = util::median(slopes);

    std::vector<double> residuals(n);
    for (std::size_t i = 0; i < n; ++i) residuals[i] = y[i] - x[i] * slope;
    return TheilSenLine{slope, util::median(residuals)};
}

}  // namespace brimsel::regression::theil_sen
