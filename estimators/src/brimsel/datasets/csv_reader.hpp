#pragma once
// The reader that turns a comma-separated text with a header line into a
// design matrix and a response.

#include <cstddef>
#include <string_view>

#include <Eigen/Core>

#include <brimsel_core/linalg.hpp>

namespace brimsel::datasets {

struct Dataset {
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> x;
    brimsel_core::Vector y;
};

// Skips the header line; the first `n_features` fields of each further
// non-blank line form a row of x and the last field is y. Lines may end in
// CRLF; lines and fields are trimmed of Unicode white space. A field that is
// not a number, or a row without n_features + 1 fields, is an internal fault
// (the shipped texts reach neither); a bad number anywhere is reported before
// a width error.
Dataset parse_csv(std::string_view text, std::size_t n_features);

}  // namespace brimsel::datasets
