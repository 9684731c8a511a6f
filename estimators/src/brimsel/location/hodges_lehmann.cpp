#include <brimsel/location/hodges_lehmann.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include <brimsel_core/order/finite_part.hpp>
#include <brimsel_core/order/median.hpp>
#include <brimsel_core/order/pass_select.hpp>
#include <brimsel_core/order/sorted_matrix.hpp>

namespace brimsel::location {

using brimsel_core::Result;
using brimsel_core::RobustError;

namespace {

// (x[c] + x[r]) * 0.5 of a sorted finite sample, r <= c. Finite addition is
// commutative to the bit, so these are the averages of the original pairs.
struct SortedWalshAverages {
    static constexpr bool kRisingRows = true;
    const std::vector<double>& x;

    std::size_t size() const { return x.size(); }
    std::size_t begin(std::size_t r) const { return r; }
    std::size_t end(std::size_t) const { return x.size(); }
    double at(std::size_t r, std::size_t c) const { return (x[c] + x[r]) * 0.5; }
};

// (later + earlier) * 0.5, with the NaN that x86 gives when the later value
// is the first operand: the later one's if both are NaN. The compiler may
// swap the operands of an addition, so the choice is made here explicitly;
// a NaN times 0.5 is that NaN, quieted.
double walsh_average(double later, double earlier) {
    if (std::isnan(later)) return later * 0.5;
    if (std::isnan(earlier)) return earlier * 0.5;
    return (later + earlier) * 0.5;
}

// The averages of the sample's own pairs, for samples with infinities or NaN,
// where the operand order decides which NaN an average is.
struct WalshAverages {
    std::span<const double> x;

    template <class Sink>
    void visit(Sink&& sink) const {
        constexpr std::size_t kBlock = 512;
        std::array<double, kBlock> block;
        const std::size_t n = x.size();
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j0 = i; j0 < n; j0 += kBlock) {
                const std::size_t len = std::min(kBlock, n - j0);
                for (std::size_t t = 0; t < len; ++t) block[t] = walsh_average(x[j0 + t], x[i]);
                sink(block.data(), len);
            }
        }
    }

    bool draw(std::uint64_t word, double& value) const {
        auto i = static_cast<std::size_t>((word & 0xFFFFFFFFu) % x.size());
        auto j = static_cast<std::size_t>((word >> 32) % x.size());
        if (i > j) std::swap(i, j);
        value = walsh_average(x[j], x[i]);
        return true;
    }
};

}  // namespace

Result<double> hodges_lehmann(std::span<const double> sample) {
    const std::size_t n = sample.size();
    if (n == 0) return RobustError::insufficient_data(1, 0);
    const std::uint64_t count = static_cast<std::uint64_t>(n) * (n + 1) / 2;
    const bool odd = count % 2 == 1;
    const std::uint64_t upper = count / 2;
    const std::uint64_t lower = odd ? upper : upper - 1;

    const brimsel_core::order::FinitePart part = brimsel_core::order::finite_part(sample);
    if (part.whole()) {
        const SortedWalshAverages averages{part.sorted};
        const double below = brimsel_core::order::select_in_sorted_matrix(averages, lower);
        const double above = odd ? below : brimsel_core::order::next_in_sorted_matrix(averages, below, lower);
        return brimsel_core::order::middle(below, above, odd);
    }
    const std::size_t capacity = std::max<std::size_t>(8 * n, std::size_t{1} << 20);
    const auto middle = brimsel_core::order::select_by_passes(WalshAverages{sample}, count, lower, upper, capacity);
    return brimsel_core::order::middle(middle[0], middle[1], odd);
}

}  // namespace brimsel::location
