#include <brimsel/multivariate/mcd.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <utility>
#include <vector>

#include <brimsel_core/total_order.hpp>
#include <brimsel/multivariate/concentration.hpp>
#include <brimsel/multivariate/consistency_factor.hpp>
#include <brimsel/multivariate/distances.hpp>
#include <brimsel/multivariate/hard_reweight.hpp>
#include <brimsel/multivariate/shuffle_plan.hpp>
#include <brimsel/multivariate/shuffle_tail.hpp>
#include <brimsel/util/chacha8.hpp>

namespace brimsel::multivariate::mcd {

using brimsel_core::RobustError;
using brimsel_core::Vector;

namespace {

constexpr std::size_t kRefinedCandidates = 10;

// A random start after its two concentration steps.
struct Candidate {
    State state;
    double log_det;
};

struct Refined {
    double log_det;
    State state;
    std::vector<std::uint64_t> subset;
};

// With a column that is zero in every row, every subset's covariance has a
// zero row and column, so its Cholesky test fails at that pivot: no start can
// grow a non-singular subset, however many rows it takes.
bool has_zero_column(const Matrix& x) {
    for (Eigen::Index j = 0; j < x.cols(); ++j)
        if ((x.col(j).array() == 0.0).all()) return true;
    return false;
}

class Search {
public:
    Search(const Matrix& x, std::size_t h)
        : x_(x),
          concentration_(x, h),
          shuffle_(static_cast<std::uint64_t>(x.rows())),
          permutation_(static_cast<std::size_t>(x.rows())) {}

    // Random start t: a shuffled row order, its shortest non-singular prefix
    // (from p + 1 rows on), then two concentration steps.
    std::optional<Candidate> start(std::uint64_t seed, std::uint64_t t) {
        Candidate candidate;
        if (!grow(seed, t, candidate.state)) return std::nullopt;
        for (int step = 0; step < 2; ++step)
            if (!concentration_.step(candidate.state)) return std::nullopt;
        return finish(std::move(candidate));
    }

    // Starts t and t + 1, appended in that order where they succeed. Each
    // goes through exactly its own steps; only the work is interleaved.
    void start_pair(std::uint64_t seed, std::uint64_t t, std::vector<Candidate>& candidates) {
        Candidate first;
        Candidate second;
        bool first_alive = grow(seed, t, first.state);
        bool second_alive = grow(seed, t + 1, second.state);
        for (int step = 0; step < 2; ++step) {
            if (first_alive && second_alive) {
                first_alive = concentration_.invert(first.state.covariance);
                if (first_alive) concentration_.select_into(first.state.location, selection_);
                second_alive = concentration_.invert(second.state.covariance);
                if (second_alive) {
                    const std::vector<std::uint64_t>& rows = concentration_.select(second.state.location);
                    if (first_alive) concentration_.estimate_pair(selection_, first.state, rows, second.state);
                    else concentration_.estimate(rows, second.state);
                } else if (first_alive) {
                    concentration_.estimate(selection_, first.state);
                }
            } else {
                if (first_alive) first_alive = concentration_.step(first.state);
                if (second_alive) second_alive = concentration_.step(second.state);
            }
        }
        if (first_alive)
            if (std::optional<Candidate> done = finish(std::move(first))) candidates.push_back(std::move(*done));
        if (second_alive)
            if (std::optional<Candidate> done = finish(std::move(second))) candidates.push_back(std::move(*done));
    }

    // Concentration until the subset repeats, at most `rounds` rounds; out of
    // rounds, the last estimate with the subset it selects.
    std::optional<Refined> refine(const Candidate& candidate, std::uint64_t rounds) {
        State& state = refining_;
        state = candidate.state;
        bool has_previous = false;
        for (std::uint64_t round = 0; round < rounds; ++round) {
            if (!concentration_.invert(state.covariance)) return std::nullopt;
            const std::vector<std::uint64_t>& subset = concentration_.select(state.location);
            concentration_.estimate(subset, state);
            const std::optional<double> log_det = concentration_.log_det(state.covariance);
            if (!log_det) return std::nullopt;
            if (has_previous && previous_ == subset) return Refined{*log_det, state, subset};
            previous_ = subset;
            has_previous = true;
        }
        if (!concentration_.invert(state.covariance)) return std::nullopt;
        const std::vector<std::uint64_t>& subset = concentration_.select(state.location);
        const std::optional<double> log_det = concentration_.log_det(state.covariance);
        if (!log_det) return std::nullopt;
        return Refined{*log_det, state, subset};
    }

private:
    // Steps 1 to 3 of start t: the shuffled order's shortest non-singular
    // prefix, its estimate in `state`.
    bool grow(std::uint64_t seed, std::uint64_t t, State& state) {
        const std::size_t n = permutation_.size();
        const auto p = static_cast<std::size_t>(x_.cols());
        // Almost always p + 1 rows suffice, and those follow from the swaps
        // without the rest of the order: a swap (i, j) with i ≥ p + 1 only
        // brings row i to position j. The full order is made when needed.
        const std::size_t tracked = std::min(n, p + 1);
        std::iota(permutation_.begin(), permutation_.begin() + static_cast<std::ptrdiff_t>(tracked), std::uint64_t{0});
        util::ChaCha8Stream generator = util::substream(seed, t);
        shuffle_.shuffle_prefix(generator, tracked, permutation_.data());
        bool full = tracked == n;
        for (std::size_t k = p + 1;; ++k) {
            if (k > tracked && !full) {
                util::ChaCha8Stream again = util::substream(seed, t);
                std::iota(permutation_.begin(), permutation_.end(), std::uint64_t{0});
                shuffle_tail(permutation_, again, n);
                full = true;
            }
            concentration_.estimate(std::span(permutation_).first(k), state);
            if (concentration_.log_det(state.covariance)) return true;
            if (k >= n) return false;
        }
    }

    // Step 5: the candidate with its log-determinant, if there is one.
    std::optional<Candidate> finish(Candidate candidate) {
        const std::optional<double> log_det = concentration_.log_det(candidate.state.covariance);
        if (!log_det) return std::nullopt;
        candidate.log_det = *log_det;
        return candidate;
    }

    const Matrix& x_;
    Concentration concentration_;
    ShufflePlan shuffle_;
    std::vector<std::uint64_t> permutation_;
    std::vector<std::uint64_t> previous_;
    std::vector<std::uint64_t> selection_;
    State refining_;
};

}  // namespace

Result<McdFit> Mcd::fit(const Matrix& x) const { return fit_from_seed(x, seed); }

Result<McdFit> Mcd::fit_from_seed(const Matrix& x, std::uint64_t seed) const {
    const auto n = static_cast<std::uint64_t>(x.rows());
    const auto p = static_cast<std::uint64_t>(x.cols());
    if (p == 0) return RobustError::singular();
    if (n < p + 2) return RobustError::insufficient_data(p + 2, n);

    std::uint64_t h;
    if (coverage) {
        const double alpha = *coverage;
        if (!(std::isfinite(alpha) && alpha > 0.5 && alpha <= 1.0)) return RobustError::invalid_tuning(alpha);
        h = static_cast<std::uint64_t>(std::floor(alpha * static_cast<double>(n)));
        h = std::clamp(h, p + 1, n);
    } else {
        h = (n + p) / 2 + (n + p) % 2;
    }
    if (has_zero_column(x)) return RobustError::subsample_failed();

    Search search(x, static_cast<std::size_t>(h));
    std::vector<Candidate> candidates;
    std::uint64_t t = 0;
    for (; t + 1 < n_subsamples; t += 2) search.start_pair(seed, t, candidates);
    if (t < n_subsamples)
        if (std::optional<Candidate> candidate = search.start(seed, t)) candidates.push_back(std::move(*candidate));
    if (candidates.empty()) return RobustError::subsample_failed();

    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return brimsel_core::total_order_less(a.log_det, b.log_det);
    });
    candidates.resize(std::min(candidates.size(), kRefinedCandidates));

    std::optional<Refined> best;
    const std::uint64_t rounds = std::max<std::uint64_t>(max_iter, 1);
    for (const Candidate& candidate : candidates) {
        std::optional<Refined> refined = search.refine(candidate, rounds);
        // An equal value keeps the earlier, better-ranked candidate.
        if (refined && (!best || best->log_det > refined->log_det)) best = std::move(refined);
    }
    if (!best) return RobustError::subsample_failed();

    const double factor = correction::consistency_factor(static_cast<double>(h) / static_cast<double>(n), p);
    McdFit fit;
    fit.support = std::move(best->subset);
    fit.raw_location = std::move(best->state.location);
    fit.raw_scatter = best->state.covariance * factor;
    fit.coverage = h;
    fit.objective = best->log_det;
    fit.breakdown_point = static_cast<double>(n - h + 1) / static_cast<double>(n);
    if (reweight) {
        BRIMSEL_TRY(std::optional<correction::Reweighted> reweighted,
                    correction::hard_reweight(x, fit.raw_location, fit.raw_scatter, reweight_quantile, false));
        if (reweighted) {
            fit.location = std::move(reweighted->location);
            fit.scatter = std::move(reweighted->scatter);
            fit.distances = std::move(reweighted->distances);
            fit.weights = std::move(reweighted->weights);
            return fit;
        }
    }
    BRIMSEL_TRY(fit.distances, distances_from(x, fit.raw_location, fit.raw_scatter));
    fit.location = fit.raw_location;
    fit.scatter = fit.raw_scatter;
    fit.weights = Vector::Ones(x.rows());
    return fit;
}

}  // namespace brimsel::multivariate::mcd
