/*
 * Splits a sample in one pass into its finite values and its counts of NaN, +inf and -inf, then
 * sorts the finite values. An empty sample gives an empty part that is whole.
 */
#include <brimsel_core/order/finite_part.hpp>

#include <cmath>

#include <brimsel_core/order/sort.hpp>

namespace brimsel_core::order {

FinitePart finite_part(std::span<const double> sample) {
    FinitePart part;
    part.sorted.reserve(sample.size());
    for (const double v : sample) {
        if (std::isfinite(v)) {
            part.sorted.push_back(v);
        } else if (std::isnan(v)) {
            ++part.nan;
        } else if (v > 0) {
            ++part.positive_infinite;
        } else {
            ++part.negative_infinite;
        }
    }
    sort_by_total_order(part.sorted);
    return part;
}

}  // namespace brimsel_core::order
