// Pins the high-breakdown regressions (S, MM, LTS) to the bit on the built-in
// datasets and on synthetic data with outliers, leverage points and tied
// residuals, across seeds and bounded losses. The expected bit patterns in
// regression_pin_data.hpp are a regression pin: they were recorded from the
// plainly written search before its hot paths were rewritten for speed, so any
// change of a single bit in a fit shows here. Regenerate them only for an
// intended change of results:
//   TOLVANE_WRITE_REGRESSION_PIN=$PWD/estimators/tests/regression_pin_data.hpp
//   build/cpp/estimators/regression_pin_test
// The plainly written M-scale, S step, LTS objective and C-step below are the
// oracle the fast paths must agree with along the whole search.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tolvane_testing/support.hpp>

#include "regression_pin_data.hpp"
#include "regression_reference_data.hpp"
#include <brimsel/datasets/datasets.hpp>
#include <brimsel/regression/lts.hpp>
#include <brimsel/regression/mm_estimator.hpp>
#include <brimsel/regression/s_estimator.hpp>
#include <brimsel/regression/subsample.hpp>
#include <brimsel/wls/weighted_least_squares.hpp>
#include <brimsel_core/rho/rho.hpp>
#include <brimsel_core/total_order.hpp>

namespace {

using brimsel_core::Matrix;
using brimsel_core::Result;
using brimsel_core::RobustError;
using brimsel_core::Vector;
namespace rho = brimsel_core::rho;
namespace subsample = brimsel::regression::subsample;
using brimsel::regression::lts::Lts;
using brimsel::regression::mm_estimator::MMEstimator;
using brimsel::regression::s_estimator::SEstimator;
using tolvane_testing::bits;

struct Data {
    std::string name;
    Matrix x;
    Vector y;
};

Data with_intercept(std::string name, const brimsel::datasets::Dataset& d) {
    Data out{std::move(name), Matrix(d.x.rows(), d.x.cols() + 1), d.y};
    out.x.col(0).setOnes();
    out.x.rightCols(d.x.cols()) = d.x;
    return out;
}

// Gaussian covariates, 10 % vertical outliers, a few leverage points; with
// `ties` every value is rounded to a small grid so that residual magnitudes
// tie and many rows repeat.
Data synthetic(std::string name, int n, int p, std::uint64_t seed, bool ties) {
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal;
    Data d{std::move(name), Matrix(n, p), Vector(n)};
    for (int i = 0; i < n; ++i) {
        d.x(i, 0) = 1.0;
        double fitted = 0.5;
        for (int j = 1; j < p; ++j) {
            double v = normal(rng);
            if (ties) v = std::round(v * 2.0) * 0.5;
            d.x(i, j) = v;
            fitted += 0.75 * j * v;
        }
        double e = normal(rng);
        if (ties) e = std::round(e);
        d.y(i) = fitted + e;
        if (i % 10 == 3) d.y(i) += 20.0 + (ties ? 0.0 : 3.0 * normal(rng));
        if (i % 25 == 7) d.x(i, 1) += 12.0;
    }
    return d;
}

const std::vector<Data>& all_data() {
    static const std::vector<Data> data = [] {
        std::vector<Data> v;
        v.push_back(with_intercept("stackloss", brimsel::datasets::stackloss()));
        v.push_back(with_intercept("stars", brimsel::datasets::stars_cyg()));
        v.push_back(synthetic("outliers", 300, 4, 11, false));
        v.push_back(synthetic("ties", 240, 3, 12, true));
        v.push_back(synthetic("wide", 400, 6, 13, false));
        return v;
    }();
    return data;
}

// FNV-1a over bit patterns: one number standing for a whole vector.
std::uint64_t digest(const double* v, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= bits(v[i]);
        h *= 1099511628211ull;
    }
    return h;
}

// Everything a fit returns, as bit patterns: coefficients, then scale,
// objective (or breakdown) and the digest of residuals, weights or subset.
std::vector<std::uint64_t> pin_of(const Result<brimsel::estimator::RegressionFit>& fit) {
    if (!fit.ok()) return {0xE000'0000'0000'0000ull | static_cast<std::uint64_t>(fit.error().kind())};
    std::vector<std::uint64_t> out;
    for (Eigen::Index j = 0; j < fit->coefficients.size(); ++j) out.push_back(bits(fit->coefficients(j)));
    out.push_back(bits(fit->scale));
    out.push_back(bits(fit->breakdown_point));
    const std::uint64_t h = digest(fit->residuals.data(), fit->residuals.size());
    out.push_back(digest(fit->weights.data(), fit->weights.size(), h));
    return out;
}

std::vector<std::uint64_t> pin_of(const Result<brimsel::regression::lts::LtsFit>& fit) {
    if (!fit.ok()) return {0xE000'0000'0000'0000ull | static_cast<std::uint64_t>(fit.error().kind())};
    std::vector<std::uint64_t> out;
    for (Eigen::Index j = 0; j < fit->coefficients.size(); ++j) out.push_back(bits(fit->coefficients(j)));
    out.push_back(bits(fit->scale));
    out.push_back(bits(fit->objective));
    std::uint64_t h = digest(fit->residuals.data(), fit->residuals.size());
    for (auto i : fit->subset) h = (h ^ i) * 1099511628211ull;
    out.push_back(h);
    return out;
}

struct Case {
    std::string name;
    std::function<std::vector<std::uint64_t>(const Data&)> run;
};

template <class L>
SEstimator<L> s_of(L loss, double fraction, std::uint64_t n_subsamples) {
    return SEstimator<L>{loss, *loss.rho_sup() * fraction, n_subsamples, 4200029933u, 1e-8, 100};
}

std::vector<Case> cases() {
    const rho::TukeyBiweight tukey(1.547);
    std::vector<Case> c;
    for (std::uint64_t seed : {4200029933ull, 1ull, 987654321ull}) {
        const auto tag = std::to_string(seed);
        c.push_back({"S tukey seed " + tag,
                     [=](const Data& d) { return pin_of(s_of(tukey, 0.5, 200).fit_from_seed(d.x, d.y, seed)); }});
        c.push_back(
            {"MM tukey seed " + tag, [=](const Data& d) {
                 auto s = s_of(tukey, 0.5, 200);
                 s.seed = seed;
                 return pin_of(
                     MMEstimator<rho::TukeyBiweight, rho::TukeyBiweight>{s, rho::TukeyBiweight(4.685), 1e-8, 100}.fit(
                         d.x, d.y));
             }});
        c.push_back({"LTS default seed " + tag, [=](const Data& d) {
                         return pin_of(Lts{std::nullopt, 200, seed, 1e-8, 100}.fit(d.x, d.y));
                     }});
        c.push_back({"LTS coverage 0.75 seed " + tag, [=](const Data& d) {
                         return pin_of(Lts{0.75, 200, seed, 1e-8, 100}.fit(d.x, d.y));
                     }});
    }
    // Every bounded loss, and a non-default δ, through the same search.
    c.push_back({"S tukey delta 0.25",
                 [=](const Data& d) { return pin_of(s_of(tukey, 0.25, 100).fit_from_seed(d.x, d.y, 5)); }});
    c.push_back({"S welsch",
                 [](const Data& d) { return pin_of(s_of(rho::Welsch(2.11), 0.5, 100).fit_from_seed(d.x, d.y, 6)); }});
    c.push_back({"S andrews",
                 [](const Data& d) { return pin_of(s_of(rho::Andrews(0.45), 0.5, 100).fit_from_seed(d.x, d.y, 7)); }});
    c.push_back({"S hampel", [](const Data& d) {
                     return pin_of(s_of(rho::Hampel(1.5, 3.5, 8.0), 0.5, 100).fit_from_seed(d.x, d.y, 8));
                 }});
    c.push_back({"MM hampel after tukey", [=](const Data& d) {
                     return pin_of(MMEstimator<rho::TukeyBiweight, rho::Hampel>{s_of(tukey, 0.5, 100),
                                                                                rho::Hampel(2.0, 4.0, 8.0), 1e-8, 100}
                                       .fit(d.x, d.y));
                 }});
    c.push_back({"LTS max_iter 0", [](const Data& d) {
                     return pin_of(Lts{std::nullopt, 100, 9, 1e-8, 0}.fit(d.x, d.y));
                 }});
    return c;
}

std::string key_of(const Data& d, const Case& c) { return d.name + " / " + c.name; }

TEST(RegressionPinTest, FitsAreUnchangedToTheBit) {
    std::vector<std::pair<std::string, std::vector<std::uint64_t>>> actual;
    for (const Data& d : all_data())
        for (const Case& c : cases()) actual.emplace_back(key_of(d, c), c.run(d));

    if (const char* out = std::getenv("TOLVANE_WRITE_REGRESSION_PIN")) {
        FILE* f = std::fopen(out, "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f,
                     "#pragma once\n// Recorded by regression_pin_test (see there); do not edit by hand.\n\n"
                     "#include <cstdint>\n#include <vector>\n\nnamespace regression_pin {\n\n"
                     "struct Entry {\n    const char* key;\n    std::vector<std::uint64_t> bits;\n};\n\n"
                     "inline const std::vector<Entry>& entries() {\n    static const std::vector<Entry> e = {\n");
        for (const auto& [key, v] : actual) {
            std::fprintf(f, "        {\"%s\",\n         {", key.c_str());
            for (std::size_t i = 0; i < v.size(); ++i)
                std::fprintf(f, "%s0x%016llxull", i ? ", " : "", static_cast<unsigned long long>(v[i]));
            std::fprintf(f, "}},\n");
        }
        std::fprintf(f, "    };\n    return e;\n}\n\n}  // namespace regression_pin\n");
        std::fclose(f);
        GTEST_SKIP() << "pin written to " << out;
    }

    const auto& expected = regression_pin::entries();
    ASSERT_EQ(expected.size(), actual.size()) << "the pin does not cover every case";
    for (std::size_t k = 0; k < actual.size(); ++k) {
        SCOPED_TRACE(actual[k].first);
        ASSERT_EQ(std::string(expected[k].key), actual[k].first);
        ASSERT_EQ(expected[k].bits.size(), actual[k].second.size());
        for (std::size_t i = 0; i < actual[k].second.size(); ++i)
            EXPECT_EQ(expected[k].bits[i], actual[k].second[i]) << "entry " << i;
    }
}

// The oracle: the M-scale, the S step, the LTS objective and the C-step
// written straight from their definitions, with full sorts and branches.
double plain_median(std::vector<double> v) {
    std::sort(v.begin(), v.end(), brimsel_core::TotalOrderLess{});
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) * 0.5;
}

template <class L>
Result<double> plain_m_scale(const L& loss, double delta, const Vector& r, double tol, std::uint64_t max_iter) {
    std::vector<double> v(r.data(), r.data() + r.size());
    const double centre = plain_median(v);
    for (double& e : v) e = std::fabs(e - centre);
    double s = 1.482602218505602 * plain_median(v);
    if (!(s > 0.0 && std::isfinite(s))) return RobustError::degenerate_scale();
    for (std::uint64_t k = 0; k < max_iter; ++k) {
        double sum = -0.0;
        for (Eigen::Index i = 0; i < r.size(); ++i) sum += loss.rho(r(i) / s);
        const double next = std::sqrt((sum / static_cast<double>(r.size())) / delta) * s;
        if (!(next > 0.0 && std::isfinite(next))) return RobustError::degenerate_scale();
        if (tol * s >= std::fabs(next - s)) return next;
        s = next;
    }
    return RobustError::no_convergence(max_iter);
}

template <class L>
struct PlainS {
    const Data& d;
    L loss;
    double delta;
    Result<double> objective(const Vector& beta) const {
        const Vector r = d.y - Vector(d.x * beta);
        return plain_m_scale(loss, delta, r, 1e-8, 100);
    }
    Result<Vector> step(const Vector& beta) const {
        const Vector r = d.y - Vector(d.x * beta);
        BRIMSEL_TRY(const double s, plain_m_scale(loss, delta, r, 1e-8, 100));
        Vector w(r.size());
        for (Eigen::Index i = 0; i < r.size(); ++i) w(i) = loss.weight(r(i) / s);
        return brimsel::wls::weighted_least_squares(d.x, d.y, w);
    }
};

struct PlainLts {
    const Data& d;
    std::uint64_t h;
    std::vector<std::uint64_t> trimmed(const Vector& r) const {
        std::vector<std::uint64_t> idx(static_cast<std::size_t>(r.size()));
        for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
        std::stable_sort(idx.begin(), idx.end(), [&](std::uint64_t a, std::uint64_t b) {
            return brimsel_core::magnitude_key(r(a)) < brimsel_core::magnitude_key(r(b));
        });
        idx.resize(std::min<std::size_t>(h, idx.size()));
        return idx;
    }
    Result<double> objective(const Vector& beta) const {
        const Vector r = d.y - Vector(d.x * beta);
        double sum = 0.0;
        for (auto i : trimmed(r)) sum += r(i) * r(i);
        return sum;
    }
    Result<Vector> step(const Vector& beta) const {
        const Vector r = d.y - Vector(d.x * beta);
        const auto idx = trimmed(r);
        Matrix rows(idx.size(), d.x.cols());
        Vector ys(idx.size());
        for (std::size_t k = 0; k < idx.size(); ++k) {
            rows.row(k) = d.x.row(idx[k]);
            ys(k) = d.y(idx[k]);
        }
        return brimsel::wls::weighted_least_squares(rows, ys, Vector::Ones(idx.size()));
    }
};

template <class Objective, class Step>
Result<subsample::Candidate> plain_search(const Data& d, std::uint64_t seed, std::uint64_t n_subsamples,
                                          Objective objective, Step step) {
    const subsample::ResampleConfig config{1e-8, 100, n_subsamples, 5, 2};
    return subsample::fast_resample(
        d.x, d.y, seed, config, [&](const Vector& b) { return objective(b); },
        [&](const Vector& b) { return step(b); });
}

TEST(RegressionPinTest, SAgreesWithTheSearchOverThePlainMScaleAndStep) {
    const rho::TukeyBiweight tukey(1.547);
    for (const Data& d : all_data()) {
        SCOPED_TRACE(d.name);
        const PlainS<rho::TukeyBiweight> plain{d, tukey, *tukey.rho_sup() * 0.5};
        const auto want = plain_search(
            d, 3, 60, [&](const Vector& b) { return plain.objective(b); },
            [&](const Vector& b) { return plain.step(b); });
        const auto got = s_of(tukey, 0.5, 60).fit_from_seed(d.x, d.y, 3);
        ASSERT_EQ(want.ok(), got.ok());
        if (!got.ok()) continue;
        EXPECT_SAME_ELEMENTS(want->coefficients, got->coefficients);
        EXPECT_SAME(want->objective, got->scale);
    }
}

TEST(RegressionPinTest, LtsAgreesWithTheSearchOverThePlainObjectiveAndCStep) {
    for (const Data& d : all_data()) {
        SCOPED_TRACE(d.name);
        const auto n = static_cast<std::uint64_t>(d.x.rows());
        const auto p = static_cast<std::uint64_t>(d.x.cols());
        const PlainLts plain{d, (n + p + 1) / 2};
        const auto want = plain_search(
            d, 4, 60, [&](const Vector& b) { return plain.objective(b); },
            [&](const Vector& b) { return plain.step(b); });
        const auto got = Lts{std::nullopt, 60, 4, 1e-8, 100}.fit(d.x, d.y);
        ASSERT_EQ(want.ok(), got.ok());
        if (!got.ok()) continue;
        EXPECT_SAME_ELEMENTS(want->coefficients, got->coefficients);
        EXPECT_SAME(want->objective, got->objective);
    }
}

}  // namespace
