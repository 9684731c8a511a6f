#include <brimsel/location/hodges_lehmann.hpp>

#include <vector>

#include <brimsel/util/median.hpp>

namespace brimsel::location {

using brimsel_core::Result;
using brimsel_core::RobustError;

Result<double> hodges_lehmann(std::span<const double> sample) {
    const std::size_t n = sample.size();
    if (n == 0) return RobustError::insufficient_data(1, 0);
    std::vector<double> averages;
    averages.reserve(n * (n + 1) / 2);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i; j < n; ++j) averages.push_back((sample[j] + sample[i]) * 0.5);
    }
    return util::median(averages);
}

}  // namespace brimsel::location
