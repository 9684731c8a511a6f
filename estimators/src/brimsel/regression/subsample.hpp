#pragma once
// The resampling search shared by the high-breakdown regressions (FAST-S,
// FAST-LTS): exact fits to random p-row subsets, a few concentration steps for
// every start, full concentration of the best few, smallest objective wins.
// The estimator supplies the objective (smaller is better) and the
// concentration step as function objects:
//   objective_fn(const Vector& beta) -> Result<double>
//   step_fn(const Vector& beta)      -> Result<Vector>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/result.hpp>
#include <brimsel_core/total_order.hpp>
#include <brimsel/util/chacha8.hpp>
#include <brimsel/util/sample_indices.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>

namespace brimsel::regression::subsample {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;

struct ResampleConfig {
    // Relative tolerance of every concentration.
    double tol;
    // Steps of the final concentration of each kept candidate.
    std::uint64_t max_iter;
    // Solvable subsets wanted.
    std::uint64_t n_subsamples;
    // Candidates that go on to the final concentration.
    std::uint64_t n_keep;
    // Steps given to every start.
    std::uint64_t initial_steps;
};

struct Candidate {
    Vector coefficients;
    double objective;
};

// Most draws spent looking for n_subsamples solvable subsets: max(20·N, 50),
// saturating instead of wrapping.
constexpr std::uint64_t draw_limit(std::uint64_t n_subsamples) noexcept {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (n_subsamples > kMax / 20) return kMax;
    return std::max<std::uint64_t>(20 * n_subsamples, 50);
}

namespace detail {

// `concentrate`, which may also give up on a start that cannot be kept: when
// `cut` is set and the value before the last step is not below it, the last
// objective is not computed if at_least_fn(β, cut) proves that it fails or is
// not below `cut` either. Whichever way the concentration would end, its
// candidate would then not be below `cut`; such a start comes back with
// `dropped` set and the candidate it had reached before the last step.
template <class Objective, class Step, class AtLeast>
Result<Candidate> concentrate_or_drop(Vector beta0, Objective&& objective_fn, Step&& step_fn, AtLeast&& at_least_fn,
                                      std::uint64_t steps, double tol, std::optional<double> cut, bool& dropped) {
    dropped = false;
    BRIMSEL_TRY(double value, objective_fn(static_cast<const Vector&>(beta0)));
    Vector beta = std::move(beta0);
    for (std::uint64_t k = 0; k < steps; ++k) {
        auto next = step_fn(static_cast<const Vector&>(beta));
        if (!next.ok()) break;
        if (cut && k + 1 == steps && !brimsel_core::total_order_less(value, *cut) &&
            at_least_fn(static_cast<const Vector&>(*next), *cut)) {
            dropped = true;
            break;
        }
        auto next_value = objective_fn(static_cast<const Vector&>(*next));
        if (!next_value.ok()) break;
        const double previous = value;
        beta = std::move(*next);
        value = *next_value;
        // A NaN on either side never converges.
        if (tol * previous >= std::fabs(previous - value)) break;
    }
    return Candidate{std::move(beta), value};
}

// The n smallest values seen, in totalOrder.
class SmallestValues {
public:
    explicit SmallestValues(std::uint64_t n) : n_(n) {}

    void add(double v) {
        if (n_ == 0) return;
        values_.insert(std::upper_bound(values_.begin(), values_.end(), v, brimsel_core::TotalOrderLess{}), v);
        if (values_.size() > n_) values_.pop_back();
    }

    // The n-th smallest, once n values have been seen.
    std::optional<double> nth() const {
        if (n_ == 0 || values_.size() < n_) return std::nullopt;
        return values_.back();
    }

private:
    std::uint64_t n_;
    std::vector<double> values_;
};

}  // namespace detail

// Local improvement of one start. Only the objective of beta0 can fail the
// call; a failing step or objective later just ends the concentration at the
// last accepted candidate. Steps are accepted even when they raise the
// objective; the tolerance is relative to the objective before the step.
template <class Objective, class Step>
Result<Candidate> concentrate(Vector beta0, Objective&& objective_fn, Step&& step_fn, std::uint64_t steps, double tol) {
    bool dropped = false;
    return detail::concentrate_or_drop(
        std::move(beta0), objective_fn, step_fn, [](const Vector&, double) { return false; }, steps, tol, std::nullopt,
        dropped);
}

// at_least_fn(const Vector& beta, double bound) -> bool may prove that
// objective_fn(beta) fails or is not below `bound` (true only when proven);
// the search then skips the last objective of a start that could not be among
// the n_keep best anyway, which changes neither the kept candidates nor their
// values.
template <class Objective, class Step, class AtLeast>
Result<Candidate> fast_resample(const Matrix& x, const Vector& y, std::uint64_t seed, const ResampleConfig& config,
                                Objective&& objective_fn, Step&& step_fn, AtLeast&& at_least_fn) {
    const Eigen::Index n = x.rows();
    const Eigen::Index p = x.cols();
    if (y.size() != n)
        return RobustError::dimension_mismatch(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(y.size()));
    if (p == 0) return RobustError::singular();
    if (n < p) return RobustError::insufficient_data(static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(n));

    std::vector<Candidate> candidates;
    // A later candidate whose value is not below the n_keep-th smallest so far
    // sorts after n_keep others, so it is never kept.
    detail::SmallestValues smallest(config.n_keep);
    const std::uint64_t wanted = config.n_subsamples;
    if (wanted > 0) {
        const std::uint64_t max_tries = draw_limit(wanted);
        // Working buffers of the subset fits, reused by every draw.
        const Vector unit = Vector::Ones(p);
        Matrix rows(p, p);
        Vector responses(p);
        wls::WlsWorkspace fit;
        std::uint64_t t = 0;
        std::uint64_t good = 0;
        for (;;) {
            // Each draw has its own stream, so a draw depends only on (seed, t).
            auto stream = util::substream(seed, t);
            const std::vector<std::uint64_t> idx =
                util::sample_indices(stream, static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(p));
            for (Eigen::Index i = 0; i < p; ++i) {
                const auto row = static_cast<Eigen::Index>(idx[static_cast<std::size_t>(i)]);
                rows.row(i) = x.row(row);
                responses(i) = y(row);
            }
            auto start = wls::weighted_least_squares(rows, responses, unit, fit);
            ++t;
            if (start.ok()) {
                bool dropped = false;
                auto candidate = detail::concentrate_or_drop(std::move(*start), objective_fn, step_fn, at_least_fn,
                                                             config.initial_steps, config.tol, smallest.nth(), dropped);
                if (candidate.ok() && !dropped) {
                    smallest.add(candidate->objective);
                    candidates.push_back(std::move(*candidate));
                }
                // A start whose objective fails still counts as a solvable draw.
                ++good;
                if (good >= wanted) break;
            }
            if (t >= max_tries) break;
        }
    }
    if (candidates.empty()) return RobustError::subsample_failed();

    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return brimsel_core::total_order_less(a.objective, b.objective);
    });
    if (candidates.size() > config.n_keep) candidates.resize(static_cast<std::size_t>(config.n_keep));

    bool found = false;
    Candidate best{Vector(), std::numeric_limits<double>::infinity()};
    for (Candidate& kept : candidates) {
        auto refined = concentrate(std::move(kept.coefficients), objective_fn, step_fn, config.max_iter, config.tol);
        // Strict: on equal values the earlier candidate stays; NaN never wins.
        if (refined.ok() && refined->objective < best.objective) {
            best = std::move(*refined);
            found = true;
        }
    }
    if (!found) return RobustError::subsample_failed();
    return best;
}

template <class Objective, class Step>
Result<Candidate> fast_resample(const Matrix& x, const Vector& y, std::uint64_t seed, const ResampleConfig& config,
                                Objective&& objective_fn, Step&& step_fn) {
    return fast_resample(x, y, seed, config, objective_fn, step_fn, [](const Vector&, double) { return false; });
}

}  // namespace brimsel::regression::subsample
