#pragma once
// The coefficient vector as the representations of RegressionFit and LtsFit
// print it: "[" elements ", " "]", each element keeping a fractional digit.

#include <string>

#include <brimsel_core/float_format.hpp>
#include <brimsel_core/linalg.hpp>

namespace _tolvane_py::regression {

inline void append_coefficient_list(std::string& out, const brimsel_core::Vector& coefficients) {
    out += '[';
    for (Eigen::Index i = 0; i < coefficients.size(); ++i) {
        if (i > 0) out += ", ";
        brimsel_core::append_float_element(out, coefficients(i));
    }
    out += ']';
}

}  // namespace _tolvane_py::regression
