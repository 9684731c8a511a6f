// Times of the univariate scales (Mad, Qn, Sn), the Hodges-Lehmann estimate
// and the Theil-Sen line on standard normal samples (Theil-Sen: y = 2x + 1 +
// noise). With TOLVANE_BENCH_DATA set to a directory, the samples are read
// from its files <n>.f64 (raw little-endian doubles; Theil-Sen takes the
// first half of the values of <2n>.f64 as x and the second half as y), so
// that a peer can be timed on the very same data; see univariate_peers.sh.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <brimsel/location/hodges_lehmann.hpp>
#include <brimsel/regression/theil_sen.hpp>
#include <brimsel_core/scale/mad.hpp>
#include <brimsel_core/scale/qn.hpp>
#include <brimsel_core/scale/sn.hpp>

namespace {

const std::vector<double>& sample(std::int64_t n) {
    static std::map<std::int64_t, std::vector<double>> cache;
    auto it = cache.find(n);
    if (it != cache.end()) return it->second;
    std::vector<double> x(static_cast<std::size_t>(n));
    if (const char* dir = std::getenv("TOLVANE_BENCH_DATA")) {
        std::ifstream in(std::string(dir) + "/" + std::to_string(n) + ".f64", std::ios::binary);
        in.read(reinterpret_cast<char*>(x.data()), static_cast<std::streamsize>(x.size() * sizeof(double)));
        if (!in) std::abort();
    } else {
        std::mt19937_64 gen(static_cast<std::uint64_t>(n));
        std::normal_distribution<double> normal;
        for (double& v : x) v = normal(gen);
    }
    return cache.emplace(n, std::move(x)).first->second;
}

template <class Estimator>
void scale(benchmark::State& state, Estimator estimator) {
    const auto& x = sample(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(estimator.scale(x));
    state.SetComplexityN(state.range(0));
}

void BM_Mad(benchmark::State& state) { scale(state, brimsel_core::scale::Mad(1.482602218505602)); }
void BM_Qn(benchmark::State& state) { scale(state, brimsel_core::scale::Qn(2.2219, true)); }
void BM_Sn(benchmark::State& state) { scale(state, brimsel_core::scale::Sn(1.1926, true)); }

void BM_HodgesLehmann(benchmark::State& state) {
    const auto& x = sample(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(brimsel::location::hodges_lehmann(x));
    state.SetComplexityN(state.range(0));
}

void BM_TheilSen(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const auto& xy = sample(2 * n);
    std::vector<double> x(xy.begin(), xy.begin() + n);
    std::vector<double> y(xy.begin() + n, xy.end());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = 2.0 * x[i] + 1.0 + y[i];
    for (auto _ : state) benchmark::DoNotOptimize(brimsel::regression::theil_sen::theil_sen(x, y));
}

BENCHMARK(BM_Mad)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Qn)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sn)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HodgesLehmann)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheilSen)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheilSen)->Arg(100'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
