#pragma once
// AnyLoss: the closed sum of the eight losses, so that one compiled instance of
// each generic estimator serves every loss a Python caller can choose. It
// implements RhoFunction by delegating to the alternative it holds; generic
// code may instead select the alternative itself with std::visit.

#include <optional>
#include <concepts>
#include <type_traits>
#include <variant>

#include <brimsel_core/rho/rho.hpp>

namespace _tolvane_py::dispatch {

namespace rho = brimsel_core::rho;

// The alternative's index is the loss's tag; the order is part of the interface.
using LossVariant = std::variant<rho::LeastSquares, rho::L1, rho::Huber, rho::TukeyBiweight, rho::Cauchy, rho::Welsch,
                                 rho::Andrews, rho::Hampel>;

class AnyLoss final : public rho::RhoFunction {
public:
    LossVariant loss;

    AnyLoss(LossVariant held) noexcept : loss(std::move(held)) {}
    // Any one alternative converts directly.
    template <class Alternative>
    requires(!std::same_as<std::remove_cvref_t<Alternative>, AnyLoss> &&
             std::constructible_from<LossVariant, Alternative>) AnyLoss(Alternative held)
    noexcept : loss(std::move(held)) {}
    AnyLoss(const AnyLoss&) = default;
    AnyLoss(AnyLoss&&) noexcept = default;
    AnyLoss& operator=(const AnyLoss&) = default;
    AnyLoss& operator=(AnyLoss&&) noexcept = default;

    std::size_t tag() const noexcept { return loss.index(); }

    template <class F>
    decltype(auto) visit(F&& f) const {
        return std::visit(std::forward<F>(f), loss);
    }

    double rho(double r) const override {
        return visit([r](const auto& l) { return l.rho(r); });
    }
    double psi(double r) const override {
        return visit([r](const auto& l) { return l.psi(r); });
    }
    double weight(double r) const override {
        return visit([r](const auto& l) { return l.weight(r); });
    }
    double psi_prime(double r) const override {
        return visit([r](const auto& l) { return l.psi_prime(r); });
    }
    double tuning() const override {
        return visit([](const auto& l) { return l.tuning(); });
    }
    bool is_redescending() const override {
        return visit([](const auto& l) { return l.is_redescending(); });
    }
    std::optional<double> rho_sup() const override {
        return visit([](const auto& l) { return l.rho_sup(); });
    }
};

}  // namespace _tolvane_py::dispatch
