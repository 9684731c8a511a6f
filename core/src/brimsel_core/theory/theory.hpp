#pragma once
// Gaussian asymptotic theory of a loss.

#include <brimsel_core/theory/quadrature.hpp>
#include <brimsel_core/theory/variance.hpp>
#include <brimsel_core/theory/efficiency.hpp>
#include <brimsel_core/theory/influence.hpp>
