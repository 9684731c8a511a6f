#include <brimsel/multivariate/shuffle_plan.hpp>

namespace brimsel::multivariate::mcd {

ShufflePlan::ShufflePlan(std::uint64_t length) : length_(length) {
    using namespace shuffle_detail;
    if (length >= kWordRange - 1 || length < 2) return;
    inverses_.assign(length, 0);
    for (std::uint64_t i = 1; i < length;) {
        const auto [bound, positions] = chunk_from(i + 1);
        chunks_.push_back({static_cast<std::uint32_t>(bound), positions});
        for (std::uint32_t k = 0; k + 1 < positions && i + k < length; ++k)
            inverses_[i + k] = Divisor(static_cast<std::uint32_t>(i + k + 1)).inverse;
        i += positions;
    }
}

}  // namespace brimsel::multivariate::mcd
