/*
 * Tests weighted_least_squares against fits solved by hand, and against a table of error cases
 * whose order decides which check wins when several inputs are bad. It then checks that the
 * workspace overload and unit_weight_least_squares, which fits a list of row indices, give the
 * same elements as the plain call on the same or gathered data. Each call's result is read through
 * ok(), error() and dereference, so it holds either coefficients or a RobustError. Most numeric
 * checks use tolerances near 1e-13 or 1e-14 on coefficients of order one.
 */
#include <brimsel/wls/weighted_least_squares.hpp>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

namespace {

using brimsel::wls::weighted_least_squares;
using brimsel_core::Matrix;
using brimsel_core::RobustError;
using brimsel_core::Vector;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Five-row design with an intercept column of ones and a slope column 0..4, so beta[0] is the
// intercept and beta[1] the slope in the tests below.
Matrix design3() {
    Matrix x(5, 2);
    x << 1, 0, 1, 1, 1, 2, 1, 3, 1, 4;
    return x;
}

// One row of the error table: the name labels a failing case, and the expected error is compared
// with ==.
struct ErrorCase {
    const char* name;
    Matrix x;
    Vector y;
    Vector w;
    RobustError expected;
};

// Builds a Vector from a braced list, e.g. vec({1, kNaN}) has size 2, so literals need no size
// given in advance.
Vector vec(std::initializer_list<double> v) {
    Vector out(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) out[i++] = d;
    return out;
}

TEST(WeightedLeastSquares, ErrorsInCheckOrder) {
    const Vector ones5 = Vector::Ones(5);
    // The table order matters where a case has two faults: y of length 4 with w of length 3
    // reports the y mismatch (5, 4), wrong lengths beat p = 0, p = 0 beats n = 0, and n < p beats
    // the weight -1 in the 2x3 case. Weights are scanned by index, so Inf at index 1 is reported
    // before -1 and NaN. Zero weights, rank deficiency and non-finite design entries all end as
    // singular.
    const std::vector<ErrorCase> cases = {
        {"y length", design3(), Vector::Ones(4), ones5, RobustError::dimension_mismatch(5, 4)},
        {"y length before w length", design3(), Vector::Ones(4), Vector::Ones(3),
         RobustError::dimension_mismatch(5, 4)},
        {"w length", design3(), ones5, Vector::Ones(6), RobustError::dimension_mismatch(5, 6)},
        {"lengths before p = 0", Matrix(5, 0), Vector::Ones(4), ones5, RobustError::dimension_mismatch(5, 4)},
        {"p = 0", Matrix(5, 0), ones5, ones5, RobustError::singular()},
        {"p = 0 and n = 0", Matrix(0, 0), Vector(0), Vector(0), RobustError::singular()},
        {"n < p", Matrix::Ones(2, 3), Vector::Ones(2), vec({-1, 1}), RobustError::insufficient_data(3, 2)},
        {"negative weight", design3(), ones5, vec({1, 1, -2, 1, 1}), RobustError::invalid_weight(-2)},
        {"tiny negative weight", design3(), ones5, vec({1, 1, 1, 1, -1e-300}), RobustError::invalid_weight(-1e-300)},
        {"NaN weight", design3(), ones5, vec({1, kNaN, 1, 1, 1}), RobustError::invalid_weight(kNaN)},
        {"first bad weight by index", design3(), ones5, vec({1, kInf, -1, kNaN, 1}), RobustError::invalid_weight(kInf)},
        {"-inf weight", design3(), ones5, vec({-kInf, 1, 1, 1, 1}), RobustError::invalid_weight(-kInf)},
        {"all weights zero", design3(), ones5, Vector::Zero(5), RobustError::singular()},
        {"one positive row", design3(), ones5, vec({0, 0, 3, 0, 0}), RobustError::singular()},
        {"collinear columns", (Matrix(3, 2) << 1, 2, 2, 4, 3, 6).finished(), Vector::Ones(3), Vector::Ones(3),
         RobustError::singular()},
        {"infinite x column", (Matrix(2, 1) << kInf, 1).finished(), Vector::Ones(2), Vector::Ones(2),
         RobustError::singular()},
        {"NaN x column", (Matrix(2, 1) << kNaN, 1).finished(), Vector::Ones(2), Vector::Ones(2),
         RobustError::singular()},
    };
    // ASSERT_FALSE ends the test at the first case that unexpectedly succeeds, since error() has
    // nothing to compare then; the case name and message are streamed for diagnosis.
    for (const auto& c : cases) {
        const auto got = weighted_least_squares(c.x, c.y, c.w);
        ASSERT_FALSE(got.ok()) << c.name;
        EXPECT_EQ(got.error(), c.expected) << c.name << ": " << got.error().message();
    }
}

TEST(WeightedLeastSquares, UnitWeightsGiveOrdinaryLeastSquares) {
    const Matrix x = design3();
    const Vector y = vec({1.0, 2.9, 5.2, 7.1, 8.8});
    const auto beta = weighted_least_squares(x, y, Vector::Ones(5));
    ASSERT_TRUE(beta.ok());
    // Normal equations solved by hand: slope Sxy/Sxx = 19.8/10, intercept mean(y) - 2 slope.
    EXPECT_NEAR((*beta)[1], 1.98, 1e-14);
    // The mean of y is 25 / 5 = 5 and the mean of x is 2, so the intercept is 5 - 3.96 = 1.04.
    EXPECT_NEAR((*beta)[0], 5.0 - 2 * 1.98, 1e-14);
}

TEST(WeightedLeastSquares, WeightsScaleRows) {
    // Weight 4 on a row is the same fit as that row repeated four times.
    const Matrix x = design3();
    // The last response, 30, lies far off the line through the others, so a weight of 4 on it
    // moves the fit visibly and a wrong weighting would show.
    const Vector y = vec({1.0, 2.9, 5.2, 7.1, 30.0});
    Matrix xr(8, 2);
    // xr is x with its last row appended three more times, so rows 4 to 7 are all (1, 4).
    xr << x, x.bottomRows(1), x.bottomRows(1), x.bottomRows(1);
    Vector yr(8);
    yr << y, 30.0, 30.0, 30.0;
    const auto weighted = weighted_least_squares(x, y, vec({1, 1, 1, 1, 4}));
    const auto repeated = weighted_least_squares(xr, yr, Vector::Ones(8));
    ASSERT_TRUE(weighted.ok() && repeated.ok());
    // The norm of the difference bounds both coefficients at once within 1e-13.
    EXPECT_NEAR((*weighted - *repeated).norm(), 0.0, 1e-13);
}

TEST(WeightedLeastSquares, ZeroWeightsDropRowsIncludingNegativeZero) {
    const Matrix x = design3();
    // The responses 1e6 and -3e5 in rows 2 and 4 would pull the line far away if those rows
    // entered the fit; -0.0 must count as a zero weight, not as invalid_weight.
    const Vector y = vec({1.0, 2.0, 1e6, 4.0, -3e5});
    const auto beta = weighted_least_squares(x, y, vec({1, 1, 0.0, 1, -0.0}));
    ASSERT_TRUE(beta.ok());
    // Rows 0, 1, 3 lie on y = 1 + x.
    EXPECT_NEAR((*beta)[0], 1.0, 1e-13);
    EXPECT_NEAR((*beta)[1], 1.0, 1e-13);
}

TEST(WeightedLeastSquares, SquareSystemInterpolates) {
    Matrix x(3, 3);
    x << 2, -1, 0.5, 1e-3, 4, 1, 7, 0, -2;
    const Vector y = vec({1, -2, 3});
    const auto beta = weighted_least_squares(x, y, Vector::Ones(3));
    ASSERT_TRUE(beta.ok());
    // With n = p and full rank the fit passes through every point, so residuals vanish up to
    // rounding.
    EXPECT_LT((x * *beta - y).cwiseAbs().maxCoeff(), 1e-14);
    // Pivoting must be undone: permuting the columns permutes beta.
    Matrix xp(3, 3);
    // xp's columns are x's columns 2, 0, 1, so betap must equal (beta[2], beta[0], beta[1]).
    xp << x.col(2), x.col(0), x.col(1);
    const auto betap = weighted_least_squares(xp, y, Vector::Ones(3));
    ASSERT_TRUE(betap.ok());
    EXPECT_NEAR((*betap)[0], (*beta)[2], 1e-14);
    EXPECT_NEAR((*betap)[1], (*beta)[0], 1e-14);
    EXPECT_NEAR((*betap)[2], (*beta)[1], 1e-14);
}

TEST(WeightedLeastSquares, RowMajorDesignAccepted) {
    // Assigning to a row-major matrix copies design3; y = 1 + 2x exactly, so beta must be (1, 2)
    // from this storage order too.
    Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor> x = design3();
    const auto beta = weighted_least_squares(x, vec({1, 3, 5, 7, 9}), Vector::Ones(5));
    ASSERT_TRUE(beta.ok());
    EXPECT_NEAR((*beta)[0], 1.0, 1e-13);
    EXPECT_NEAR((*beta)[1], 2.0, 1e-13);
}

TEST(WeightedLeastSquares, NonFiniteResponseIsNotAnError) {
    // A non-finite y passes validation, unlike a non-finite x, which the error table maps to
    // singular; the NaN must reach at least one coefficient.
    const auto beta = weighted_least_squares(design3(), vec({1, 2, kNaN, 4, 5}), Vector::Ones(5));
    ASSERT_TRUE(beta.ok());
    EXPECT_TRUE(std::isnan((*beta)[0]) || std::isnan((*beta)[1]));
    const auto inf = weighted_least_squares(design3(), vec({1, 2, kInf, 4, 5}), Vector::Ones(5));
    ASSERT_TRUE(inf.ok());
    // An infinite response likewise leaves at least one coefficient Inf or NaN instead of failing.
    EXPECT_FALSE(std::isfinite((*inf)[0]) && std::isfinite((*inf)[1]));
}

TEST(WeightedLeastSquares, RankTestIsRelativeToLargestPivot) {
    // p = 1: any non-zero finite scaled column passes, however small.
    const auto tiny = weighted_least_squares((Matrix(2, 1) << 1e-300, 0).finished(), vec({1, 1}), Vector::Ones(2));
    ASSERT_TRUE(tiny.ok());
    EXPECT_NEAR((*tiny)[0], 1e300, 1e286);
    // A second column differing from the first by far less than n * eps of
    // its size is refused; a clear difference is accepted.
    Matrix nearly(3, 2);
    nearly << 1, 1, 1, 1, 1, 1;
    // Only entry (1, 1) changes, so the two columns are equal except in one row.
    nearly(1, 1) = 1.0 + 4.440892098500626e-16;
    EXPECT_EQ(weighted_least_squares(nearly, Vector::Ones(3), Vector::Ones(3)).error(), RobustError::singular());
    nearly(1, 1) = 1.0 + 1e-6;
    // With a difference of 1e-6 the columns are independent and the fit succeeds.
    EXPECT_TRUE(weighted_least_squares(nearly, Vector::Ones(3), Vector::Ones(3)).ok());
}

}  // namespace

namespace {

// The reused buffers and the row-gathering entry against the plain call on
// the gathered rows, bit for bit: one workspace through problems of varying
// shape, rows taken out of order and repeated, non-finite values (a
// signalling NaN included) in the design and the response.
TEST(WeightedLeastSquares, WorkspaceAndRowGatherMatchThePlainCall) {
    // A fixed seed makes the random problems, and so the bit-for-bit comparisons, reproducible.
    std::mt19937_64 gen(11);
    std::normal_distribution<double> normal;
    // work and rows_work each serve all eight problems, whose shapes grow and shrink (40x3, 6x6,
    // 200x5, 7x2), so buffers left by an earlier shape must not affect a later result.
    brimsel::wls::WlsWorkspace work;
    brimsel::wls::WlsWorkspace rows_work;
    const double signalling = std::bit_cast<double>(std::uint64_t{0x7FF0'0000'0000'0001});
    for (const auto& [n, p] : {std::pair{40, 3}, std::pair{6, 6}, std::pair{200, 5}, std::pair{7, 2}}) {
        for (const bool non_finite : {false, true}) {
            Matrix x(n, p);
            Vector y(n);
            for (int i = 0; i < n; ++i) {
                for (int j = 0; j < p; ++j) x(i, j) = normal(gen);
                y(i) = normal(gen);
            }
            if (non_finite) {
                // Row 1 of x and row 2 of y become NaNs. The design NaN may make the fit fail, so
                // then only agreement between the two paths is required, while finite problems
                // must succeed.
                x(1, 0) = signalling;
                y(2) = -kNaN;
            }
            Vector w(n);
            // Absolute values of normal draws keep every weight non-negative, so the weight checks
            // pass.
            for (int i = 0; i < n; ++i) w(i) = std::fabs(normal(gen));
            const auto plain = weighted_least_squares(x, y, w);
            const auto reused = weighted_least_squares(x, y, w, work);
            ASSERT_EQ(plain.ok(), reused.ok());
            ASSERT_TRUE(plain.ok() || non_finite);
            if (plain.ok()) {
                EXPECT_SAME_ELEMENTS(*plain, *reused);
            }

            std::vector<std::uint64_t> rows;
            // 11 shares no factor with 40, 6, 200 or 7, so (k * 11 + 3) % n visits each row once,
            // out of order. For n = 6 this gives 3, 2, 1, 0, 5, 4; appending the front makes n + 1
            // rows with row 3 twice.
            for (int k = 0; k < n; ++k) rows.push_back(static_cast<std::uint64_t>((k * 11 + 3) % n));
            rows.push_back(rows.front());
            Matrix gx(static_cast<Eigen::Index>(rows.size()), p);
            Vector gy(static_cast<Eigen::Index>(rows.size()));
            for (std::size_t k = 0; k < rows.size(); ++k) {
                gx.row(static_cast<Eigen::Index>(k)) = x.row(static_cast<Eigen::Index>(rows[k]));
                gy(static_cast<Eigen::Index>(k)) = y(static_cast<Eigen::Index>(rows[k]));
            }
            // The oracle fits the rows gathered by hand with unit weights;
            // unit_weight_least_squares must give the same result from the row indices alone.
            const auto oracle = weighted_least_squares(gx, gy, Vector::Ones(gy.size()));
            const auto gathered = brimsel::wls::unit_weight_least_squares(x, y, rows, rows_work);
            ASSERT_EQ(oracle.ok(), gathered.ok());
            ASSERT_TRUE(oracle.ok() || non_finite);
            if (oracle.ok()) {
                EXPECT_SAME_ELEMENTS(*oracle, *gathered);
            }
        }
    }
}

TEST(WeightedLeastSquares, RowGatherErrors) {
    brimsel::wls::WlsWorkspace work;
    const std::vector<std::uint64_t> two = {0, 1};
    // A zero-column design is singular even though two rows are selected.
    EXPECT_EQ(brimsel::wls::unit_weight_least_squares(Matrix(5, 0), Vector(5), two, work).error(),
              RobustError::singular());
    // The counts come from the selection: 3 columns but only 2 selected rows, although x itself
    // has 5.
    EXPECT_EQ(brimsel::wls::unit_weight_least_squares(Matrix::Ones(5, 3), Vector(5), two, work).error(),
              RobustError::insufficient_data(3, 2));
    // Two equal rows of a two-column design: the rank test.
    const std::vector<std::uint64_t> same = {1, 1, 1};
    // Row 1 of design3 three times gives three copies of (1, 1): enough rows, but rank 1 against 2
    // columns, so singular.
    EXPECT_EQ(brimsel::wls::unit_weight_least_squares(design3(), vec({0, 1, 2, 3, 4}), same, work).error(),
              RobustError::singular());
}

}  // namespace
