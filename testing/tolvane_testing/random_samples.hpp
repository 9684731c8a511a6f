#pragma once
// Random samples that stress the order of floating-point values: ties,
// repeated values, signed zeros, subnormal and huge magnitudes (whose
// differences and sums overflow), and, when asked, NaN of either sign and
// infinities. For comparing a fast method with its plain oracle bit for bit.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tolvane_testing {

class RandomSamples {
public:
    explicit RandomSamples(std::uint64_t seed) : gen_(seed) {}

    // A size in [lo, hi], small sizes more likely.
    std::size_t size(std::size_t lo, std::size_t hi) {
        std::uniform_real_distribution<double> u(0.0, 1.0);
        const double t = u(gen_);
        return lo + static_cast<std::size_t>(t * t * static_cast<double>(hi - lo + 1)) % (hi - lo + 1);
    }

    std::vector<double> sample(std::size_t n, bool non_finite) {
        std::uniform_int_distribution<int> pick(0, 15);
        std::normal_distribution<double> normal(0.0, 1.0);
        static constexpr double kSpreads[] = {1e-310, 1e-160, 1.0, 3.0, 1e150, 1e307};
        std::uniform_int_distribution<int> spread(0, 5);
        const double s = kSpreads[spread(gen_)];
        std::vector<double> x;
        x.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            double v;
            switch (pick(gen_)) {
                case 0:
                    v = static_cast<double>(pick(gen_) % 4);
                    break;  // small integer ties
                case 1:
                    v = x.empty() ? 0.0 : x[std::uniform_int_distribution<std::size_t>(0, x.size() - 1)(gen_)];
                    break;
                case 2:
                    v = pick(gen_) % 2 == 0 ? 0.0 : -0.0;
                    break;
                case 3:
                    v = (pick(gen_) % 2 == 0 ? 1 : -1) * std::numeric_limits<double>::denorm_min();
                    break;
                case 4:
                    v = (pick(gen_) % 2 == 0 ? 1 : -1) * std::numeric_limits<double>::max();
                    break;
                case 5:
                    if (non_finite) {
                        const int which = pick(gen_) % 4;
                        const double nan = std::numeric_limits<double>::quiet_NaN();
                        const double inf = std::numeric_limits<double>::infinity();
                        v = which == 0 ? nan : which == 1 ? -nan : which == 2 ? inf : -inf;
                        break;
                    }
                    [[fallthrough]];
                default:
                    v = normal(gen_) * s;
            }
            x.push_back(v);
        }
        return x;
    }

private:
    std::mt19937_64 gen_;
};

}  // namespace tolvane_testing
