/*
 * Both means start from sort_and_trim_count, which checks the input, sorts a copy by total order
 * and takes k = floor(alpha·n). They then add up the kept middle a[k..n−k−1] through middle_sum.
 * Example: n = 10 and alpha = 0.25 give k = 2, so the trimmed mean is the sum of a[2..7] divided
 * by 6.
 */
#include <brimsel/location/trimmed.hpp>

#include <algorithm>
#include <cmath>

#include <brimsel_core/total_order.hpp>

namespace brimsel::location {

using brimsel_core::Result;
using brimsel_core::RobustError;

namespace {

// Sum of a[k .. n-k-1] in ascending order, from -0.0 so that a sum of
// negative zeros stays -0.0.
double middle_sum(const std::vector<double>& a, std::uint64_t k) {
    double sum = -0.0;
    for (std::size_t i = k; i < a.size() - k; ++i) sum += a[i];
    return sum;
}

}  // namespace

Result<std::pair<std::vector<double>, std::uint64_t>> sort_and_trim_count(std::span<const double> sample,
                                                                          double alpha) {
    if (sample.empty()) return RobustError::insufficient_data(1, 0);
    // The test is written negated so that a NaN alpha, which fails every comparison, is rejected
    // along with out-of-range values.
    if (!(alpha >= 0.0 && alpha < 0.5)) return RobustError::invalid_tuning(alpha);
    const double count = std::floor(alpha * static_cast<double>(sample.size()));
    const std::uint64_t k = count > 0.0 ? static_cast<std::uint64_t>(count) : 0;
    std::vector<double> sorted(sample.begin(), sample.end());
    std::sort(sorted.begin(), sorted.end(), brimsel_core::TotalOrderLess{});
    return std::pair{std::move(sorted), k};
}

Result<double> trimmed_mean(std::span<const double> sample, double alpha) {
    BRIMSEL_TRY(const auto trimmed, sort_and_trim_count(sample, alpha));
    const auto& [a, k] = trimmed;
    // Since alpha < 0.5, k = floor(alpha·n) < n/2, so n − 2k ≥ 1 and the divisor is never zero.
    return middle_sum(a, k) / static_cast<double>(a.size() - 2 * k);
}

Result<double> winsorized_mean(std::span<const double> sample, double alpha) {
    BRIMSEL_TRY(const auto trimmed, sort_and_trim_count(sample, alpha));
    const auto& [a, k] = trimmed;
    const double lo = a[k];
    const double hi = a[a.size() - k - 1];
    const double kf = static_cast<double>(k);
    // Each of the k values below a[k] counts as a[k], and each of the k above a[n−k−1] counts as
    // that value. Each clamp therefore adds k copies of itself to the middle sum before dividing
    // by all n.
    return (hi * kf + (lo * kf + middle_sum(a, k))) / static_cast<double>(a.size());
}

}  // namespace brimsel::location
