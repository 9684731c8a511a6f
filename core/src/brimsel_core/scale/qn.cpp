#include <brimsel_core/scale/qn.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <brimsel_core/order/finite_part.hpp>
#include <brimsel_core/order/pairwise_matrices.hpp>
#include <brimsel_core/order/sorted_matrix.hpp>
#include <brimsel_core/positive.hpp>

namespace brimsel_core::scale {

namespace {

// Small-sample correction factors for n = 2 ... 9.
constexpr std::array<double, 8> kSmallSampleFactor = {0.399, 0.994, 0.512, 0.844, 0.611, 0.857, 0.669, 0.872};

double correction(std::size_t n) {
    if (n <= 9) return kSmallSampleFactor[n - 2];
    const double count = static_cast<double>(n);
    return n % 2 == 1 ? count / (count + 1.4) : count / (count + 3.8);
}

}  // namespace

Result<double> Qn::scale(std::span<const double> data) const {
    const std::size_t n = data.size();
    if (n < 2) return RobustError::insufficient_data(2, n);

    // The h(h-1)/2-th smallest distance, h = n div 2 + 1. Every distance to an
    // infinite or NaN value is +inf or NaN and ranks after the finite pairs'
    // distances (which overflow at most to +inf), so the finite values alone
    // decide any rank below their pair count, and a higher rank is not finite.
    const std::uint64_t q = n / 2;
    const std::uint64_t rank = q * (q + 1) / 2 - 1;
    const order::FinitePart part = order::finite_part(data);
    const std::uint64_t f = part.sorted.size();
    double d = std::numeric_limits<double>::infinity();
    if (rank < f * (f - 1) / 2) {
        d = std::fabs(order::select_in_sorted_matrix(order::SortedDifferences{part.sorted}, rank));
    }

    const double factor = finite_sample_correction ? correction(n) : 1.0;
    const double result = d * (factor * consistency);
    if (!is_positive(result)) return RobustError::degenerate_scale();
    return result;
}

}  // namespace brimsel_core::scale
