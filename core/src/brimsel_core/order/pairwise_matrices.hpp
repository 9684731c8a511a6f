#pragma once
// The two sorted matrices of pairs of a sorted finite sample x that the
// pairwise estimators select in (see sorted_matrix.hpp): the differences
// x[c] - x[r], c > r (Qn's distances), and the means (x[c] + x[r]) * 0.5,
// c >= r (the Walsh averages). Rounding is monotone, so both are sorted along
// rows and columns; finite subtraction and addition are antisymmetric and
// commutative to the bit, so their elements are those of the sample's own
// pairs in either order.

#include <cstddef>
#include <vector>

namespace brimsel_core::order {

struct SortedDifferences {
    static constexpr bool kRisingRows = false;
    const std::vector<double>& x;

    std::size_t size() const { return x.size(); }
    std::size_t begin(std::size_t r) const { return r + 1; }
    std::size_t end(std::size_t) const { return x.size(); }
    double at(std::size_t r, std::size_t c) const { return x[c] - x[r]; }
};

struct SortedMeans {
    static constexpr bool kRisingRows = true;
    const std::vector<double>& x;

    std::size_t size() const { return x.size(); }
    std::size_t begin(std::size_t r) const { return r; }
    std::size_t end(std::size_t) const { return x.size(); }
    double at(std::size_t r, std::size_t c) const { return (x[c] + x[r]) * 0.5; }
};

}  // namespace brimsel_core::order
