#include <brimsel_core/scale/qn.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <brimsel_core/positive.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel_core::scale {

namespace {

// Small-sample correction factors for n = 2 ... 9.
constexpr std::array<double, 8> kSmallSampleFactor = {0.399, 0.994, 0.512, 0.844,
                                                      0.611, 0.857, 0.669, 0.872};

double correction(std::size_t n) {
    if (n <= 9) return kSmallSampleFactor[n - 2];
    const double count = static_cast<double>(n);
    return n % 2 == 1 ? count / (count + 1.4) : count / (count + 3.8);
}

}  // namespace

Result<double> Qn::scale(std::span<const double> data) const {
    const std::size_t n = data.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    std::vector<double> distances;
    distances.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) distances.push_back(std::fabs(data[i] - data[j]));
    }
    // The h(h-1)/2-th smallest distance, h = n div 2 + 1.
    const std::size_t q = n / 2;
    const auto kth = distances.begin() + static_cast<std::ptrdiff_t>(q * (q + 1) / 2 - 1);
    std::nth_element(distances.begin(), kth, distances.end(), TotalOrderLess{});

    const double factor = finite_sample_correction ? correction(n) : 1.0;
    const double result = *kth * (factor * consistency);
    if (!is_positive(result)) return RobustError::degenerate_scale();
    return result;
}

}  // namespace brimsel_core::scale
