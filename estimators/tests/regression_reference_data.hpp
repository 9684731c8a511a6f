#pragma once
// Reference regression data for the robust-regression tests, with the
// intercept column the estimators expect the caller to supply.
//  - Stack loss (Brownlee 1965): 21 × (intercept, air flow, water temperature,
//    acid concentration), response stack loss. Rows 1, 3, 4 and 21 (from 1)
//    are the well-known outliers.
//  - Hertzsprung–Russell diagram of the star cluster CYG OB1 (Rousseeuw &
//    Leroy 1987): 47 × (intercept, log.Te), response log.light. Cases 11, 20,
//    30 and 34 (from 1) are red giants far off the main sequence.

#include <brimsel_core/linalg.hpp>

namespace reference_data {

struct Regression {
    brimsel_core::Matrix x;
    brimsel_core::Vector y;
};

inline Regression stackloss() {
    static const double rows[21][4] = {
        {80, 27, 89, 42}, {80, 27, 88, 37}, {75, 25, 90, 37}, {62, 24, 87, 28}, {62, 22, 87, 18}, {62, 23, 87, 18},
        {62, 24, 93, 19}, {62, 24, 93, 20}, {58, 23, 87, 15}, {58, 18, 80, 14}, {58, 18, 89, 14}, {58, 17, 88, 13},
        {58, 18, 82, 11}, {58, 19, 93, 12}, {50, 18, 89, 8},  {50, 18, 86, 7},  {50, 19, 72, 8},  {50, 19, 79, 8},
        {50, 20, 80, 9},  {56, 20, 82, 15}, {70, 20, 91, 15}};
    Regression d{brimsel_core::Matrix(21, 4), brimsel_core::Vector(21)};
    for (int i = 0; i < 21; ++i) {
        d.x(i, 0) = 1.0;
        for (int j = 0; j < 3; ++j) d.x(i, j + 1) = rows[i][j];
        d.y(i) = rows[i][3];
    }
    return d;
}

inline Regression stars_cyg() {
    static const double rows[47][2] = {
        {4.37, 5.23}, {4.56, 5.74}, {4.26, 4.93}, {4.56, 5.74}, {4.3, 5.19},  {4.46, 5.46}, {3.84, 4.65}, {4.57, 5.27},
        {4.26, 5.57}, {4.37, 5.12}, {3.49, 5.73}, {4.43, 5.45}, {4.48, 5.42}, {4.01, 4.05}, {4.29, 4.26}, {4.42, 4.58},
        {4.23, 3.94}, {4.42, 4.18}, {4.23, 4.18}, {3.49, 5.89}, {4.29, 4.38}, {4.29, 4.22}, {4.42, 4.42}, {4.49, 4.85},
        {4.38, 5.02}, {4.42, 4.66}, {4.29, 4.66}, {4.38, 4.9},  {4.22, 4.39}, {3.48, 6.05}, {4.38, 4.42}, {4.56, 5.1},
        {4.45, 5.22}, {3.49, 6.29}, {4.23, 4.34}, {4.62, 5.62}, {4.53, 5.1},  {4.45, 5.22}, {4.53, 5.18}, {4.43, 5.57},
        {4.38, 4.62}, {4.45, 5.06}, {4.5, 5.34},  {4.45, 5.34}, {4.55, 5.54}, {4.45, 4.98}, {4.42, 4.5}};
    Regression d{brimsel_core::Matrix(47, 2), brimsel_core::Vector(47)};
    for (int i = 0; i < 47; ++i) {
        d.x(i, 0) = 1.0;
        d.x(i, 1) = rows[i][0];
        d.y(i) = rows[i][1];
    }
    return d;
}

// 0-based rows of the known outliers.
inline constexpr int kStacklossOutliers[] = {0, 2, 3, 20};
inline constexpr int kStarGiants[] = {10, 19, 29, 33};

}  // namespace reference_data
