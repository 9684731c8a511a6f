#pragma once
// The rows of the h smallest keys ranked by (key, row): exactly the first h
// of a stable sort by key, found by a selection and a few passes, no sort.

#include <cstdint>
#include <span>
#include <vector>

namespace brimsel::multivariate::mcd {

// `rows` receives the min(h, n) rows in ascending order; `scratch` is working
// storage. Neither reallocates once it has held 3n entries.
void select_smallest(std::span<const std::int64_t> keys, std::size_t h, std::vector<std::int64_t>& scratch,
                     std::vector<std::uint64_t>& rows);

namespace detail {
// The same with the plain passes over the keys, whatever the CPU; for the tests.
void select_smallest_plain(std::span<const std::int64_t> keys, std::size_t h, std::vector<std::int64_t>& scratch,
                           std::vector<std::uint64_t>& rows);
}  // namespace detail

}  // namespace brimsel::multivariate::mcd
