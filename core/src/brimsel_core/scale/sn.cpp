#include <brimsel_core/scale/sn.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::scale {

namespace {

// Small-sample correction factors for n = 2 ... 9.
constexpr std::array<double, 8> kSmallSampleFactor = {0.743, 1.851, 0.954, 1.351,
                                                      0.993, 1.198, 1.005, 1.131};

double correction(std::size_t n) {
    if (n <= 9) return kSmallSampleFactor[n - 2];
    if (n % 2 == 0) return 1.0;
    const double count = static_cast<double>(n);
    return count / (count - 0.9);
}

double select(std::vector<double>& values, std::size_t k) {
    const auto kth = values.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(values.begin(), kth, values.end(), TotalOrderLess{});
    return *kth;
}

}  // namespace

Result<double> Sn::scale(std::span<const double> data) const {
    const std::size_t n = data.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    std::vector<double> inner(n);
    std::vector<double> outer(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) inner[j] = std::fabs(data[i] - data[j]);
        outer[i] = select(inner, n / 2);  // high median
    }
    const double d = select(outer, (n - 1) / 2);  // low median

    const double factor = finite_sample_correction ? correction(n) : 1.0;
    const double result = d * (factor * consistency);
    if (!is_positive(result)) return RobustError::degenerate_scale();
    return result;
}

}  // namespace brimsel_core::scale
