#pragma once
// All loss families.

#include "rho/rho_function.hpp"
#include "rho/least_squares.hpp"
#include "rho/l1.hpp"
#include "rho/huber.hpp"
#include "rho/tukey.hpp"
#include "rho/cauchy.hpp"
#include "rho/welsch.hpp"
#include "rho/andrews.hpp"
#include "rho/hampel.hpp"
