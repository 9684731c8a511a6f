#pragma once
// Shared by the multivariate tests: the built-in datasets as data matrices,
// row selection, and the h nearest rows by their plain definition.

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/total_order.hpp>
#include <brimsel/datasets/datasets.hpp>

namespace multivariate_test_data {

using brimsel_core::Matrix;
using brimsel_core::Vector;

// All four columns of the stack-loss data, the response last.
inline Matrix stackloss_all() {
    const auto d = brimsel::datasets::stackloss();
    Matrix x(d.x.rows(), d.x.cols() + 1);
    x.leftCols(d.x.cols()) = d.x;
    x.col(d.x.cols()) = d.y;
    return x;
}

// Both columns of the star data: log temperature, log light.
inline Matrix stars_both() {
    const auto d = brimsel::datasets::stars_cyg();
    Matrix x(d.x.rows(), 2);
    x.col(0) = d.x.col(0);
    x.col(1) = d.y;
    return x;
}

inline Matrix rows_of(const Matrix& x, const std::vector<std::uint64_t>& rows) {
    Matrix out(static_cast<Eigen::Index>(rows.size()), x.cols());
    for (std::size_t k = 0; k < rows.size(); ++k)
        out.row(static_cast<Eigen::Index>(k)) = x.row(static_cast<Eigen::Index>(rows[k]));
    return out;
}

// A stable sort of the rows by totalOrder, the first h, sorted ascending.
inline std::vector<std::uint64_t> plain_h_smallest(const Vector& d2, std::uint64_t h) {
    std::vector<std::uint64_t> order(static_cast<std::size_t>(d2.size()));
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        return brimsel_core::total_order_less(d2(static_cast<Eigen::Index>(a)), d2(static_cast<Eigen::Index>(b)));
    });
    order.resize(std::min<std::size_t>(order.size(), h));
    std::sort(order.begin(), order.end());
    return order;
}

}  // namespace multivariate_test_data
