/*
 * Tests the two stages of a resampling search. concentrate repeats a step from a start coefficient
 * vector and evaluates the objective after each step. It stops on the step count, on an objective
 * change within tolerance, or on a failed step or objective, and keeps the last accepted
 * candidate. fast_resample draws row subsets from per-draw sub-streams and fits each exactly to
 * make a start. It concentrates every start briefly, keeps the n_keep best, concentrates those up
 * to max_iter steps and returns the smallest objective. ResampleConfig fields are read here as
 * tolerance, max_iter, wanted starts, n_keep and initial steps.
 */
#include <brimsel/regression/subsample.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include <brimsel/util/chacha8.hpp>
#include <brimsel/util/sample_indices.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace {

using brimsel::regression::subsample::concentrate;
using brimsel::regression::subsample::draw_limit;
using brimsel::regression::subsample::fast_resample;
using brimsel::regression::subsample::ResampleConfig;
using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;

using tolvane_testing::kInf;
using tolvane_testing::kNaN;

// Records every coefficient vector the engine evaluates.
struct Recorder {
    // Every vector passed to the objective, in call order, so indices line up with starts and then
    // final evaluations.
    std::vector<Vector> seen;
    // Number of step calls over all concentrations of one run, initial and final alike.
    std::size_t steps = 0;
};

// objective = β₀², step = β / 2: each step quarters the objective.
auto quartering(Recorder& rec) {
    // Only the first coefficient enters the objective; the vector is recorded before the value is
    // returned.
    auto objective = [&rec](const Vector& b) -> Result<double> {
        rec.seen.push_back(b);
        return b(0) * b(0);
    };
    auto step = [&rec](const Vector& b) -> Result<Vector> {
        ++rec.steps;
        return Vector(b / 2.0);
    };
    return std::pair(objective, step);
}

TEST(ConcentrateTest, StepCountsAndTolerance) {
    struct Case {
        std::uint64_t steps;
        double tol;
        std::size_t expected_steps;
    };
    // The objective falls by 3/4 of its previous value at every step, so a
    // tolerance of 0.8 stops after one step and 0.5 never stops early.
    const Case cases[] = {{0, 0.5, 0}, {1, 0.5, 1}, {6, 0.5, 6}, {6, 0.8, 1}, {6, kNaN, 6}};
    for (const Case& c : cases) {
        Recorder rec;
        auto [objective, step] = quartering(rec);
        // Stopping needs the objective to change by at most tol times its previous value: a change
        // of 0.75 of it is within 0.8 but not 0.5, and a NaN tolerance never compares true.
        const auto got = concentrate(Vector::Constant(1, 8.0), objective, step, c.steps, c.tol);
        ASSERT_TRUE(got.ok());
        // A step count of 0 returns the start untouched without calling step.
        EXPECT_EQ(rec.steps, c.expected_steps) << c.steps << " " << c.tol;
        // Halving is exact in binary, so bitwise equality holds: six steps give β = 0.125 and
        // objective 0.015625.
        const double beta = 8.0 / std::pow(2.0, static_cast<double>(c.expected_steps));
        EXPECT_EQ(got->coefficients(0), beta);
        EXPECT_EQ(got->objective, beta * beta);
    }
}

TEST(ConcentrateTest, FailuresEndTheConcentrationAtTheLastAcceptedCandidate) {
    // The objective of the start itself failing is the only reported error.
    auto failing = [](const Vector&) -> Result<double> { return RobustError::degenerate_scale(); };
    auto halve = [](const Vector& b) -> Result<Vector> { return Vector(b / 2.0); };
    EXPECT_EQ(concentrate(Vector::Ones(1), failing, halve, 5, 0.0).error(), RobustError::degenerate_scale());

    // Objective fails below 1: the step to 0.5 is refused and 1 stays.
    auto floor_one = [](const Vector& b) -> Result<double> {
        if (b(0) < 1.0) return RobustError::no_convergence(3);
        return b(0);
    };
    // Trace: 4 (objective 4), 2 (2), 1 (1); the step to 0.5 fails in the objective, so 1 is
    // returned although steps remain.
    auto got = concentrate(Vector::Constant(1, 4.0), floor_one, halve, 10, 0.0);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->coefficients(0), 1.0);
    EXPECT_EQ(got->objective, 1.0);

    // A failing step ends it too; a step that raises the objective is accepted.
    int calls = 0;
    auto up_then_fail = [&calls](const Vector& b) -> Result<Vector> {
        if (++calls > 2) return RobustError::singular();
        return Vector(b * 3.0);
    };
    auto identity = [](const Vector& b) -> Result<double> { return b(0); };
    // Trace: 1, then 3, then 9 are accepted, since a rise of 2 or 6 exceeds a zero tolerance; the
    // third step call fails and 9 is returned.
    got = concentrate(Vector::Ones(1), identity, up_then_fail, 10, 0.0);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->objective, 9.0);
}

TEST(FastResampleTest, DrawLimitIsTwentyPerWantedSubsetAtLeastFiftyAndSaturates) {
    EXPECT_EQ(draw_limit(1), 50u);
    EXPECT_EQ(draw_limit(2), 50u);
    EXPECT_EQ(draw_limit(3), 60u);
    EXPECT_EQ(draw_limit(10), 200u);
    EXPECT_EQ(draw_limit(500), 10000u);
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // max/20 times 20 still fits and is returned exactly; one more overflows and saturates to max.
    EXPECT_EQ(draw_limit(max / 20), (max / 20) * 20);
    EXPECT_EQ(draw_limit(max / 20 + 1), max);
    EXPECT_EQ(draw_limit(std::uint64_t{1} << 62), max);  // 20·2⁶² wraps to 0
}

// Reproducible design from sub-stream 0 of the seed, with values on a 0.01 grid in [-10, 9.99].
Matrix random_design(int n, int p, std::uint64_t seed) {
    auto g = brimsel::util::substream(seed, 0);
    Matrix x(n, p);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) x(i, j) = static_cast<double>(g.draw_below(2000)) / 100.0 - 10.0;
    return x;
}

// A response is the only column of a one-column design drawn from its own seed.
Vector random_response(int n, std::uint64_t seed) { return random_design(n, 1, seed).col(0); }

TEST(FastResampleTest, ShapeChecksComeBeforeAnyDraw) {
    Recorder rec;
    auto [objective, step] = quartering(rec);
    const ResampleConfig config{1e-8, 10, 5, 5, 2};
    const Matrix x = random_design(10, 3, 1);
    const Vector y = random_response(10, 2);
    // The length of y is checked before the column count.
    EXPECT_EQ(fast_resample(Matrix(10, 0), y.head(9), 1, config, objective, step).error(),
              RobustError::dimension_mismatch(10, 9));
    // With y of the right length, zero columns is reported as singular.
    EXPECT_EQ(fast_resample(Matrix(10, 0), y, 1, config, objective, step).error(), RobustError::singular());
    // Two rows cannot fit three coefficients; the error carries needed then available.
    EXPECT_EQ(fast_resample(x.topRows(2), y.head(2), 1, config, objective, step).error(),
              RobustError::insufficient_data(3, 2));
    const ResampleConfig none{1e-8, 10, 0, 5, 2};
    // Zero wanted starts fails with subsample_failed instead of returning nothing.
    EXPECT_EQ(fast_resample(x, y, 1, none, objective, step).error(), RobustError::subsample_failed());
    // None of these errors reached a single objective evaluation.
    EXPECT_TRUE(rec.seen.empty());
}

TEST(FastResampleTest, ZeroColumnMakesEveryDrawSingular) {
    Recorder rec;
    auto [objective, step] = quartering(rec);
    Matrix x = random_design(30, 3, 3);
    // With column 1 zero every 3-row subset is singular, so no start is made and the search still
    // ends at the draw limit.
    x.col(1).setZero();
    const ResampleConfig config{1e-8, 10, 2, 5, 2};
    EXPECT_EQ(fast_resample(x, random_response(30, 4), 9, config, objective, step).error(),
              RobustError::subsample_failed());
    EXPECT_TRUE(rec.seen.empty());
}

// Column 1 is zero except in row 0, so a 2-row draw is solvable exactly when
// it holds row 0. Whether a draw t of a seed is solvable is known from the
// sub-stream alone, which pins down how many draws the engine makes.
struct OneKeyRow {
    Matrix x;
    Vector y;
    // Column 0 differs per row, so a pair holding row 0 has a determinant of magnitude 1 + 0.01i,
    // never zero.
    explicit OneKeyRow(int n) : x(n, 2), y(n) {
        for (int i = 0; i < n; ++i) {
            x(i, 0) = 1.0 + 0.01 * i;
            x(i, 1) = i == 0 ? 1.0 : 0.0;
            y(i) = 0.5 * i;
        }
    }
    bool solvable(std::uint64_t seed, std::uint64_t t) const {
        auto g = brimsel::util::substream(seed, t);
        // Repeats the pair the engine draws for draw t: two row indices out of n from sub-stream
        // (seed, t).
        const auto idx = brimsel::util::sample_indices(g, static_cast<std::uint64_t>(x.rows()), 2);
        return std::find(idx.begin(), idx.end(), 0u) != idx.end();
    }
    // Draw number of the k-th solvable draw (k from 1).
    std::uint64_t kth_solvable(std::uint64_t seed, std::uint64_t k, std::uint64_t give_up) const {
        // k counts down at each solvable draw; give_up comes back when fewer than k solvable draws
        // precede it.
        for (std::uint64_t t = 0; t < give_up; ++t)
            if (solvable(seed, t) && --k == 0) return t;
        return give_up;
    }
    std::optional<std::uint64_t> seed_with_kth_at(std::uint64_t k, std::uint64_t at) const {
        // Limiting the scan to at + 1 draws rejects seeds whose k-th solvable draw falls later
        // than at.
        for (std::uint64_t seed = 1; seed < 200000; ++seed)
            if (kth_solvable(seed, k, at + 1) == at) return seed;
        return std::nullopt;
    }
};

TEST(FastResampleTest, DrawsStopAtTheDrawLimit) {
    struct Case {
        int n;
        std::uint64_t wanted;
        std::uint64_t kth_draw;  // where the last wanted solvable draw falls
        std::size_t expected_starts;
    };
    // N = 1 and 2 allow 50 draws (t = 0 … 49), N = 10 allows 200.
    const Case cases[] = {{60, 1, 49, 1}, {60, 1, 50, 0},    {60, 2, 49, 2},
                          {60, 2, 50, 1}, {40, 10, 199, 10}, {40, 10, 200, 9}};
    // One wanted start whose first solvable draw is t = 49 fits the limit of 50; at t = 50 the
    // limit is hit first and no start is made. The same shift drops the tenth start at t = 200.
    for (const Case& c : cases) {
        const OneKeyRow data(c.n);
        const auto seed = data.seed_with_kth_at(c.wanted, c.kth_draw);
        ASSERT_TRUE(seed.has_value());
        Recorder rec;
        auto [objective, step] = quartering(rec);
        // No initial steps and nothing kept: one objective call per start.
        const ResampleConfig config{1e-8, 10, c.wanted, 0, 0};
        // n_keep 0 leaves nothing for the final stage, so every case fails; starts are counted
        // through objective calls alone.
        EXPECT_EQ(fast_resample(data.x, data.y, *seed, config, objective, step).error(),
                  RobustError::subsample_failed());
        EXPECT_EQ(rec.seen.size(), c.expected_starts) << c.wanted << " " << c.kth_draw;
        EXPECT_EQ(rec.steps, 0u);
    }
}

TEST(FastResampleTest, DrawTFitsTheRowsOfSubstreamT) {
    const Matrix x = random_design(25, 3, 5);
    const Vector y = random_response(25, 6);
    Recorder rec;
    auto [objective, step] = quartering(rec);
    // max_iter 0 and no initial steps: each start and each kept candidate is evaluated once, and
    // n_keep 5 keeps all three.
    const ResampleConfig config{1e-8, 0, 3, 5, 0};
    ASSERT_TRUE(fast_resample(x, y, 77, config, objective, step).ok());
    ASSERT_EQ(rec.seen.size(), 6u);  // three starts, then three final evaluations
    for (std::uint64_t t = 0; t < 3; ++t) {
        // Rebuilds draw t by hand: three rows from sub-stream (77, t), fitted with unit weights.
        auto g = brimsel::util::substream(77, t);
        const auto idx = brimsel::util::sample_indices(g, 25, 3);
        Matrix rows(3, 3);
        Vector ys(3);
        for (int i = 0; i < 3; ++i) {
            rows.row(i) = x.row(static_cast<Eigen::Index>(idx[i]));
            ys(i) = y(static_cast<Eigen::Index>(idx[i]));
        }
        const Vector beta = *brimsel::wls::weighted_least_squares(rows, ys, Vector::Ones(3));
        // Exact equality needs the engine to fit the same rows in the same order with the same
        // solver.
        EXPECT_EQ(rec.seen[t], beta) << t;
    }
}

TEST(FastResampleTest, FiveEarliestOfEqualCandidatesGoOnAndTheFirstWins) {
    const Matrix x = random_design(30, 2, 8);
    const Vector y = random_response(30, 9);
    std::vector<Vector> seen;
    auto flat = [&seen](const Vector& b) -> Result<double> {
        seen.push_back(b);
        return 1.0;
    };
    auto identity = [](const Vector& b) -> Result<Vector> { return b; };
    // Zero tolerance with a constant objective: the first step changes nothing and ends each
    // concentration.
    const ResampleConfig config{0.0, 100, 10, 5, 2};
    const auto got = fast_resample(x, y, 3, config, flat, identity);
    ASSERT_TRUE(got.ok());
    // Each concentration: objective of the start, one step, converged.
    ASSERT_EQ(seen.size(), 10u * 2 + 5u * 2);
    // The k-th final candidate is the k-th start, so among ties the five earliest draws are kept
    // in draw order.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(seen[20 + 2 * k], seen[2 * k]) << k;
    // Among equal final objectives the first candidate wins.
    EXPECT_EQ(got->coefficients, seen[0]);
    EXPECT_EQ(got->objective, 1.0);
}

TEST(FastResampleTest, SmallestFinalObjectiveWinsAndNonFiniteNeverDoes) {
    const Matrix x = random_design(30, 2, 10);
    const Vector y = random_response(30, 11);
    auto identity = [](const Vector& b) -> Result<Vector> { return b; };
    // Objective: the slope, except NaN for negative intercepts.
    std::vector<double> values;
    auto slope = [&values](const Vector& b) -> Result<double> {
        const double v = b(0) < 0.0 ? kNaN : b(1);
        values.push_back(v);
        return v;
    };
    // The identity step keeps each start's value through its steps.
    const ResampleConfig config{0.0, 3, 20, 5, 1};
    const auto got = fast_resample(x, y, 4, config, slope, identity);
    ASSERT_TRUE(got.ok());
    double best = kInf;
    // NaN fails every comparison, so best is the smallest non-NaN recorded value.
    for (double v : values)
        if (v < best) best = v;
    EXPECT_EQ(got->objective, best);
    EXPECT_EQ(got->coefficients(1), best);

    // Infinite and NaN objectives of either sign never win, so with only those the search fails.
    for (double bad : {kInf, kNaN, -kNaN}) {
        auto constant = [bad](const Vector&) -> Result<double> { return bad; };
        EXPECT_EQ(fast_resample(x, y, 4, config, constant, identity).error(), RobustError::subsample_failed()) << bad;
    }
}

// A start whose last objective is proven not below the n_keep-th best so far
// is dropped without it; the winner is the same, to the bit. Values on a
// coarse grid make ties with that cut common.
TEST(FastResampleTest, ProvenBoundsDropOnlyStartsThatCouldNotBeKept) {
    const Matrix x = random_design(40, 2, 16);
    const Vector y = random_response(40, 17);
    auto value = [](const Vector& b) { return std::round(8.0 * (std::fabs(b(0)) + std::fabs(b(1)))) / 8.0; };
    auto shrink = [](const Vector& b) -> Result<Vector> { return Vector(b * 0.75); };
    // Each n_keep runs the same search twice, without and with the bound predicate.
    for (const std::uint64_t keep : {1u, 3u, 5u}) {
        const ResampleConfig config{1e-3, 4, 60, keep, 2};
        int plain_calls = 0;
        int pruned_calls = 0;
        int dropped = 0;
        const auto plain = fast_resample(
            x, y, 6, config,
            [&](const Vector& b) -> Result<double> {
                ++plain_calls;
                return value(b);
            },
            shrink);
        const auto pruned = fast_resample(
            x, y, 6, config,
            [&](const Vector& b) -> Result<double> {
                ++pruned_calls;
                return value(b);
            },
            shrink,
            [&](const Vector& b, double bound) {
                const bool proven = value(b) >= bound;
                dropped += proven ? 1 : 0;
                return proven;
            });
        ASSERT_TRUE(plain.ok());
        ASSERT_TRUE(pruned.ok());
        EXPECT_EQ(plain->coefficients, pruned->coefficients) << keep;
        EXPECT_EQ(plain->objective, pruned->objective) << keep;
        EXPECT_GT(dropped, 0) << keep;
        // Each proven drop saves exactly one objective call, the skipped last evaluation of that
        // start.
        EXPECT_EQ(plain_calls - pruned_calls, dropped) << keep;
    }
}

TEST(FastResampleTest, FailedStartsCountTowardTheWantedNumber) {
    const Matrix x = random_design(30, 2, 12);
    const Vector y = random_response(30, 13);
    int calls = 0;
    // Every start fails at its first evaluation; failed starts are not replaced by further draws.
    auto failing = [&calls](const Vector&) -> Result<double> {
        ++calls;
        return RobustError::no_convergence(0);
    };
    auto identity = [](const Vector& b) -> Result<Vector> { return b; };
    const ResampleConfig config{1e-8, 0, 7, 5, 2};
    EXPECT_EQ(fast_resample(x, y, 5, config, failing, identity).error(), RobustError::subsample_failed());
    // Seven wanted starts give seven calls and no final-stage call.
    EXPECT_EQ(calls, 7);
}

TEST(FastResampleTest, FinalConcentrationRunsUpToMaxIterSteps) {
    const Matrix x = random_design(30, 2, 14);
    const Vector y = random_response(30, 15);
    Recorder rec;
    auto [objective, step] = quartering(rec);
    // NaN tolerance: every concentration runs its full count.
    const ResampleConfig config{kNaN, 7, 8, 3, 2};
    ASSERT_TRUE(fast_resample(x, y, 6, config, objective, step).ok());
    // 8 starts × 2 initial steps + 3 kept × 7 final steps = 37.
    EXPECT_EQ(rec.steps, 8u * 2 + 3u * 7);
}

TEST(FastResampleTest, SquareDesignAlwaysFitsAllRows) {
    // With n = p = 3 every draw takes all rows, so each start solves the whole system.
    const Matrix x = random_design(3, 3, 16);
    const Vector y = random_response(3, 17);
    Recorder rec;
    auto [objective, step] = quartering(rec);
    const ResampleConfig config{1e-8, 0, 4, 5, 0};
    ASSERT_TRUE(fast_resample(x, y, 1, config, objective, step).ok());
    const Vector exact = x.fullPivLu().solve(y);
    // Compared approximately, since the drawn row order and the LU solver may round differently.
    for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(rec.seen[k].isApprox(exact, 1e-10)) << k;
}

}  // namespace
