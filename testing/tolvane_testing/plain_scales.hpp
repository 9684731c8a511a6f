#pragma once
// The plain methods of the univariate scales, kept as oracles for the fast
// ones: every deviation or pairwise distance formed and fully sorted by
// totalOrder. Each returns the order statistic before the factors.

#include <algorithm>
#include <cmath>
#include <vector>

#include <brimsel_core/total_order.hpp>

namespace tolvane_testing {

inline double plain_median(std::vector<double> v) {
    std::sort(v.begin(), v.end(), brimsel_core::TotalOrderLess{});
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) * 0.5;
}

// The median absolute deviation about the median.
inline double plain_mad(const std::vector<double>& x) {
    const double centre = plain_median(x);
    std::vector<double> dev;
    for (const double v : x) dev.push_back(std::fabs(v - centre));
    return plain_median(dev);
}

// The h(h-1)/2-th smallest pairwise distance, h = n div 2 + 1.
inline double plain_qn(const std::vector<double>& x) {
    std::vector<double> d;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = i + 1; j < x.size(); ++j) d.push_back(std::fabs(x[i] - x[j]));
    std::sort(d.begin(), d.end(), brimsel_core::TotalOrderLess{});
    const std::size_t q = x.size() / 2;
    return d[q * (q + 1) / 2 - 1];
}

// The low median over i of the high median over j of |x_i - x_j|.
inline double plain_sn(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> outer;
    for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> inner;
        for (std::size_t j = 0; j < n; ++j) inner.push_back(std::fabs(x[i] - x[j]));
        std::sort(inner.begin(), inner.end(), brimsel_core::TotalOrderLess{});
        outer.push_back(inner[n / 2]);
    }
    std::sort(outer.begin(), outer.end(), brimsel_core::TotalOrderLess{});
    return outer[(n - 1) / 2];
}

}  // namespace tolvane_testing
