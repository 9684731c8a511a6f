// Fit times of the high-breakdown regressions on synthetic data: p = 6
// (intercept and five Gaussian covariates), unit Gaussian noise, 10 % of the
// rows shifted far off the plane and half of those also moved to high
// leverage. 500 subsamples, the library's default seeds and settings.
// TOLVANE_BENCH_CSV_DIR=dir writes each data set to dir/regression_<n>.csv
// (x columns, then y) so that a peer can be timed on the same numbers.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <random>

#include <benchmark/benchmark.h>

#include <brimsel_core/linalg.hpp>
#include <brimsel/regression/lts.hpp>
#include <brimsel/regression/mm_estimator.hpp>
#include <brimsel/regression/s_estimator.hpp>
#include <brimsel_core/rho/tukey.hpp>

namespace {

using brimsel_core::Matrix;
using brimsel_core::Vector;
using Tukey = brimsel_core::rho::TukeyBiweight;

constexpr int kColumns = 6;
constexpr std::uint64_t kSubsamples = 500;

struct Data {
    Matrix x;
    Vector y;
};

// Round-trip exact: 17 significant digits.
void write_csv(const Data& d, const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) return;
    for (Eigen::Index i = 0; i < d.x.rows(); ++i) {
        for (Eigen::Index j = 0; j < d.x.cols(); ++j) std::fprintf(f, "%.17g,", d.x(i, j));
        std::fprintf(f, "%.17g\n", d.y(i));
    }
    std::fclose(f);
}

const Data& data(int n) {
    static std::map<int, Data> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(20240611);
    std::normal_distribution<double> normal;
    Data d{Matrix(n, kColumns), Vector(n)};
    for (int i = 0; i < n; ++i) {
        d.x(i, 0) = 1.0;
        double fitted = 1.0;
        for (int j = 1; j < kColumns; ++j) {
            d.x(i, j) = normal(rng);
            fitted += 0.5 * j * d.x(i, j);
        }
        d.y(i) = fitted + normal(rng);
        if (i % 10 == 0) {
            d.y(i) += 25.0 + 5.0 * normal(rng);
            if (i % 20 == 0) d.x(i, 1) += 10.0;
        }
    }
    if (const char* dir = std::getenv("TOLVANE_BENCH_CSV_DIR"))
        write_csv(d, std::string(dir) + "/regression_" + std::to_string(n) + ".csv");
    return cache.emplace(n, std::move(d)).first->second;
}

brimsel::regression::s_estimator::SEstimator<Tukey> s_estimator() {
    const Tukey loss(1.547);
    return {loss, *loss.rho_sup() * 0.5, kSubsamples, 4200029933u, 1e-8, 100};
}

void BM_SEstimator(benchmark::State& state) {
    const Data& d = data(static_cast<int>(state.range(0)));
    const auto est = s_estimator();
    for (auto _ : state) {
        auto fit = est.fit_from_seed(d.x, d.y, est.seed);
        if (!fit.ok()) state.SkipWithError("S fit failed");
        benchmark::DoNotOptimize(fit);
    }
}

void BM_MMEstimator(benchmark::State& state) {
    const Data& d = data(static_cast<int>(state.range(0)));
    const brimsel::regression::mm_estimator::MMEstimator<Tukey, Tukey> est{s_estimator(), Tukey(4.685), 1e-8, 100};
    for (auto _ : state) {
        auto fit = est.fit(d.x, d.y);
        if (!fit.ok()) state.SkipWithError("MM fit failed");
        benchmark::DoNotOptimize(fit);
    }
}

void BM_Lts(benchmark::State& state) {
    const Data& d = data(static_cast<int>(state.range(0)));
    const brimsel::regression::lts::Lts est{std::nullopt, kSubsamples, 24469229u, 1e-8, 100};
    for (auto _ : state) {
        auto fit = est.fit(d.x, d.y);
        if (!fit.ok()) state.SkipWithError("LTS fit failed");
        benchmark::DoNotOptimize(fit);
    }
}

}  // namespace

BENCHMARK(BM_SEstimator)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MMEstimator)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lts)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
