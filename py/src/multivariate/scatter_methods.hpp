#pragma once
// The cut-off and the outlier flags of a fitted location/scatter record
// (McdFit, ScatterFit): p is the order of its scatter matrix.

#include <vector>

#include <brimsel/multivariate/robust_scatter.hpp>
#include "binding/signature.hpp"

namespace _tolvane_py::multivariate {

inline constexpr auto kCutoffArgs = binding::signature("distance_cutoff", binding::arg<double>("quantile"));
inline constexpr auto kOutliersArgs = binding::signature("outliers", binding::arg<double>("quantile"));
inline constexpr const char* kCutoffDoc = "The distance cutoff ``√χ²_{p, quantile}``.";
inline constexpr const char* kOutliersDoc = "Flag each fitted row as an outlier (distance above the cutoff).";

template <class Record>
double cutoff_of(const Record& self, double quantile) {
    return brimsel::multivariate::scatter_cutoff(self.fit.scatter, quantile);
}

template <class Record>
std::vector<bool> outliers_of(const Record& self, double quantile) {
    return self.fit.outliers(quantile);
}

}  // namespace _tolvane_py::multivariate
