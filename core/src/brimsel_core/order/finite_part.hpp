#pragma once
// A sample split into its finite values, sorted by totalOrder, and the counts
// of its infinite and NaN values: what the pairwise estimators need to place
// the non-finite pairs without forming them.

#include <cstddef>
#include <span>
#include <vector>

namespace brimsel_core::order {

struct FinitePart {
    std::vector<double> sorted;  // ascending totalOrder (-0 before +0)
    std::size_t positive_infinite = 0;
    std::size_t negative_infinite = 0;
    std::size_t nan = 0;

    bool whole() const { return positive_infinite == 0 && negative_infinite == 0 && nan == 0; }
};

FinitePart finite_part(std::span<const double> sample);

}  // namespace brimsel_core::order
