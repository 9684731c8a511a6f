#pragma once
// AnyScale: the closed sum of the four scale estimators, implementing
// ScaleEstimator by delegating to the alternative it holds. The M-scale is not
// an alternative: the S-estimator builds it itself around an AnyLoss.

#include <span>
#include <concepts>
#include <type_traits>
#include <variant>

#include <brimsel_core/scale/scale.hpp>

namespace _tolvane_py::dispatch {

namespace scale = brimsel_core::scale;

using ScaleVariant = std::variant<scale::Mad, scale::Qn, scale::Sn, scale::HuberProposal2>;

class AnyScale final : public scale::ScaleEstimator {
public:
    ScaleVariant estimator;

    AnyScale(ScaleVariant held) noexcept : estimator(std::move(held)) {}
    // Any one alternative converts directly.
    template <class Alternative>
    requires(!std::same_as<std::remove_cvref_t<Alternative>, AnyScale> &&
             std::constructible_from<ScaleVariant, Alternative>) AnyScale(Alternative held)
    noexcept : estimator(std::move(held)) {}
    AnyScale(const AnyScale&) = default;
    AnyScale(AnyScale&&) noexcept = default;
    AnyScale& operator=(const AnyScale&) = default;
    AnyScale& operator=(AnyScale&&) noexcept = default;

    std::size_t tag() const noexcept { return estimator.index(); }

    brimsel_core::Result<double> scale(std::span<const double> data) const override {
        return std::visit([data](const auto& s) { return s.scale(data); }, estimator);
    }
};

}  // namespace _tolvane_py::dispatch
