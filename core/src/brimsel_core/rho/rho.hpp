#pragma once
// All loss families.

#include <brimsel_core/rho/rho_function.hpp>
#include <brimsel_core/rho/least_squares.hpp>
#include <brimsel_core/rho/l1.hpp>
#include <brimsel_core/rho/huber.hpp>
#include <brimsel_core/rho/tukey.hpp>
#include <brimsel_core/rho/cauchy.hpp>
#include <brimsel_core/rho/welsch.hpp>
#include <brimsel_core/rho/andrews.hpp>
#include <brimsel_core/rho/hampel.hpp>
