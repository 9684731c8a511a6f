/*
 * Takes the median of each column of a matrix by copying the column into one reusable buffer and
 * passing that buffer to the shared median rule.
 */
#include <brimsel/multivariate/coordinatewise_median.hpp>

#include <vector>

#include <brimsel/util/median.hpp>

namespace brimsel::multivariate::tyler {

brimsel_core::Vector coordinatewise_median(const brimsel_core::Matrix& x) {
    brimsel_core::Vector out(x.cols());
    std::vector<double> column(static_cast<std::size_t>(x.rows()));
    for (Eigen::Index j = 0; j < x.cols(); ++j) {
        // The buffer is refilled in full for every column, so nothing left by the previous
        // column's median call carries over.
        for (Eigen::Index i = 0; i < x.rows(); ++i) column[static_cast<std::size_t>(i)] = x(i, j);
        out(j) = util::median(column);
    }
    return out;
}

}  // namespace brimsel::multivariate::tyler
