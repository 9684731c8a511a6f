#pragma once
// The interface of a fitted location/scatter record that flags outliers by its
// robust distances against a chi-square cut-off on p = the scatter's order.

#include <vector>

#include <brimsel_core/linalg.hpp>

namespace brimsel::multivariate {

// One flag per distance: distance > cutoff (NaN never flagged).
std::vector<bool> flags_above(const brimsel_core::Vector& distances, double cutoff);

// √χ²_{p, quantile}.
double scatter_cutoff(const brimsel_core::Matrix& scatter, double quantile);

// A record derives from RobustScatter<Record> and has the fields `scatter` and
// `distances`.
template <class Record>
struct RobustScatter {
    std::vector<bool> outliers(double quantile) const {
        const auto& record = static_cast<const Record&>(*this);
        return flags_above(record.distances, scatter_cutoff(record.scatter, quantile));
    }
};

}  // namespace brimsel::multivariate
