#pragma once
// wᵢ = weight(rᵢ / s): the reweighting of every regression estimator, with the
// loss's alternative picked once per pass.

#include <brimsel_core/linalg.hpp>
#include <brimsel_core/rho/visit_loss.hpp>

namespace brimsel::regression {

template <class L>
void loss_weights_into(const L& loss, const brimsel_core::Vector& r, double s, brimsel_core::Vector& w) {
    w.resize(r.size());
    brimsel_core::rho::visit_loss(loss, [&](const auto& held) {
        for (Eigen::Index i = 0; i < r.size(); ++i) w(i) = held.weight(r(i) / s);
    });
}

template <class L>
brimsel_core::Vector loss_weights(const L& loss, const brimsel_core::Vector& r, double s) {
    brimsel_core::Vector w;
    loss_weights_into(loss, r, s, w);
    return w;
}

}  // namespace brimsel::regression
