#include <brimsel/location/hodges_lehmann.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <brimsel_core/order/finite_part.hpp>
#include <brimsel_core/order/median.hpp>
#include <brimsel_core/order/pairwise_matrices.hpp>
#include <brimsel_core/order/sorted_matrix.hpp>
#include <brimsel_core/total_order.hpp>

namespace brimsel::location {

using brimsel_core::Result;
using brimsel_core::RobustError;

namespace {

// A value that `count` of the averages share.
struct Atom {
    double value;
    std::uint64_t count;
};

// All n(n+1)/2 averages (x_j + x_i) * 0.5, i <= j, in ascending totalOrder:
// the atoms below -inf (NaN with the sign bit set), the averages equal to
// -inf, the finite values' averages (within [-inf, +inf], as a sum may
// overflow), those equal to +inf, and the atoms above +inf. Where both
// values of a pair are NaN, the average is the later one's, quieted: the NaN
// x86 gives for x_j + x_i.
class WalshAverages {
public:
    WalshAverages(const WalshAverages&) = delete;  // matrix_ refers to part_
    WalshAverages& operator=(const WalshAverages&) = delete;

    explicit WalshAverages(std::span<const double> sample)
        : part_(brimsel_core::order::finite_part(sample)), matrix_{part_.sorted} {
        const std::uint64_t f = part_.sorted.size();
        const std::uint64_t p = part_.positive_infinite;
        const std::uint64_t m = part_.negative_infinite;
        finite_ = f * (f + 1) / 2;
        negative_infinite_ = f * m + m * (m + 1) / 2;
        positive_infinite_ = f * p + p * (p + 1) / 2;

        std::vector<Atom> atoms;
        const auto infinity = [&](bool positive) {
            return *std::find_if(sample.begin(), sample.end(),
                                 [positive](double v) { return std::isinf(v) && (v > 0) == positive; });
        };
        // inf + -inf: the platform's default NaN, from the sample's own values.
        if (p > 0 && m > 0) atoms.push_back({(infinity(true) + infinity(false)) * 0.5, p * m});
        std::uint64_t numbers_after = sample.size() - part_.nan;
        for (std::size_t t = 0; t < sample.size(); ++t) {
            if (!std::isnan(sample[t])) {
                --numbers_after;
                continue;
            }
            // Paired with every earlier value (and itself), and with the later numbers.
            atoms.push_back({sample[t] * 0.5, t + 1 + numbers_after});
        }
        std::sort(atoms.begin(), atoms.end(),
                  [](const Atom& a, const Atom& b) { return brimsel_core::total_order_less(a.value, b.value); });
        const auto split =
            std::partition_point(atoms.begin(), atoms.end(), [](const Atom& a) { return std::signbit(a.value); });
        low_.assign(atoms.begin(), split);
        high_.assign(split, atoms.end());
    }

    std::uint64_t count() const {
        std::uint64_t total = finite_ + negative_infinite_ + positive_infinite_;
        for (const Atom& a : low_) total += a.count;
        for (const Atom& a : high_) total += a.count;
        return total;
    }

    // The average at rank r; `previous` is the one at rank r - 1, when known,
    // so that the next finite average is found by a sweep, not a selection.
    double at_rank(std::uint64_t r, const double* previous) const {
        constexpr double inf = std::numeric_limits<double>::infinity();
        for (const Atom& a : low_) {
            if (r < a.count) return a.value;
            r -= a.count;
        }
        if (r < negative_infinite_) return -inf;
        r -= negative_infinite_;
        if (r < finite_) {
            if (previous != nullptr && r > 0)
                return brimsel_core::order::next_in_sorted_matrix(matrix_, *previous, r - 1);
            return brimsel_core::order::select_in_sorted_matrix(matrix_, r);
        }
        r -= finite_;
        if (r < positive_infinite_) return inf;
        r -= positive_infinite_;
        for (const Atom& a : high_) {
            if (r < a.count) return a.value;
            r -= a.count;
        }
        return std::numeric_limits<double>::quiet_NaN();  // not reached: r < count()
    }

private:
    brimsel_core::order::FinitePart part_;
    brimsel_core::order::SortedMeans matrix_;
    std::uint64_t finite_ = 0;
    std::uint64_t negative_infinite_ = 0;
    std::uint64_t positive_infinite_ = 0;
    std::vector<Atom> low_;
    std::vector<Atom> high_;
};

}  // namespace

Result<double> hodges_lehmann(std::span<const double> sample) {
    const std::size_t n = sample.size();
    if (n == 0) return RobustError::insufficient_data(1, 0);
    const WalshAverages averages(sample);
    const std::uint64_t count = averages.count();
    const bool odd = count % 2 == 1;
    const std::uint64_t upper = count / 2;
    if (odd) return averages.at_rank(upper, nullptr);
    const double below = averages.at_rank(upper - 1, nullptr);
    return brimsel_core::order::middle(below, averages.at_rank(upper, &below), false);
}

}  // namespace brimsel::location
