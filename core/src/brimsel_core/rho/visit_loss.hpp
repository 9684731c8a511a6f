#pragma once
// Calls f with the concrete loss: the alternative held by a closed sum of
// losses (a type exposing visit), or the loss itself. Loops over residuals go
// through here so that a closed sum picks its alternative once per pass, not
// once per element.

#include <utility>

namespace brimsel_core::rho {

template <class L>
concept ClosedLossSum = requires(const L& l) {
    l.visit([](const auto&) { return 0.0; });
};

template <class L, class F>
decltype(auto) visit_loss(const L& loss, F&& f) {
    if constexpr (ClosedLossSum<L>) {
        return loss.visit(std::forward<F>(f));
    } else {
        return std::forward<F>(f)(loss);
    }
}

}  // namespace brimsel_core::rho
