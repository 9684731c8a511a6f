/*
 * Picks the rows with the h smallest squared distances. Each double is mapped to an integer key
 * that ranks in total order, and the selection is made on those keys.
 */
#include <brimsel/multivariate/h_smallest.hpp>

#include <algorithm>

#include <brimsel_core/total_order.hpp>
#include <brimsel/multivariate/select_smallest.hpp>

namespace brimsel::multivariate::mcd {

std::vector<std::uint64_t> h_smallest(const brimsel_core::Vector& d2, std::uint64_t h) {
    std::vector<std::int64_t> keys(static_cast<std::size_t>(d2.size()));
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = brimsel_core::total_order_key(d2(static_cast<Eigen::Index>(i)));
    std::vector<std::int64_t> scratch;
    std::vector<std::uint64_t> rows;
    // h larger than n is clamped to n, so h = 10 with 7 rows returns all 7 rows.
    select_smallest(keys, static_cast<std::size_t>(std::min<std::uint64_t>(h, keys.size())), scratch, rows);
    return rows;
}

}  // namespace brimsel::multivariate::mcd
