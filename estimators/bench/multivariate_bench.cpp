// Fit times of FAST-MCD and OGK with their default settings on p = 5
// Gaussian variables, 10 % of the rows shifted by 5 in every variable.
//
// With MULTIVARIATE_BENCH_DATA set to a directory, the program first writes
// the data of every size there as mcd_<n>.csv (no header), so that other
// implementations can be timed on the same rows.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel/multivariate/mcd.hpp>
#include <brimsel/multivariate/ogk.hpp>
#include <brimsel/util/chacha8.hpp>

namespace {

using brimsel_core::Matrix;

constexpr int kColumns = 5;

const Matrix& data(int n) {
    static std::map<int, Matrix> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::mt19937_64 rng(20261212);
    std::normal_distribution<double> normal;
    Matrix x(n, kColumns);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < kColumns; ++j) x(i, j) = normal(rng) + (i % 10 == 0 ? 5.0 : 0.0);
    return cache.emplace(n, std::move(x)).first->second;
}

void write_data(const char* directory) {
    for (const int n : {1000, 10000, 100000}) {
        std::ofstream out(std::string(directory) + "/mcd_" + std::to_string(n) + ".csv");
        out << std::setprecision(17);
        const Matrix& x = data(n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < kColumns; ++j) out << x(i, j) << (j + 1 < kColumns ? ',' : '\n');
    }
}

const bool kDataWritten = [] {
    if (const char* directory = std::getenv("MULTIVARIATE_BENCH_DATA")) write_data(directory);
    return true;
}();

void BM_Mcd(benchmark::State& state) {
    const Matrix& x = data(static_cast<int>(state.range(0)));
    const brimsel::multivariate::mcd::Mcd mcd{std::nullopt, 500, 0.975, 298671853u, 1e-8, 100, true};
    for (auto _ : state) {
        auto fit = mcd.fit(x);
        if (!fit) state.SkipWithError(fit.error().message().c_str());
        benchmark::DoNotOptimize(fit);
    }
}

void BM_Ogk(benchmark::State& state) {
    const Matrix& x = data(static_cast<int>(state.range(0)));
    const brimsel::multivariate::ogk::Ogk<brimsel_core::scale::Qn> ogk{brimsel_core::scale::Qn(2.2219, true), 2, 0.9,
                                                                       true};
    for (auto _ : state) {
        auto fit = ogk.fit(x);
        if (!fit) state.SkipWithError(fit.error().message().c_str());
        benchmark::DoNotOptimize(fit);
    }
}

// The generator behind every start's shuffle: words per second.
void BM_ChaCha8Words(benchmark::State& state) {
    brimsel::util::ChaCha8Stream generator = brimsel::util::substream(298671853u, 0);
    constexpr int kWords = 1 << 20;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kWords; ++i) sum += generator.next_word();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}

}  // namespace

BENCHMARK(BM_ChaCha8Words);
BENCHMARK(BM_Mcd)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ogk)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
