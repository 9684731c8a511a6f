#pragma once
// The two reference datasets compiled into the library.

#include <string_view>

#include <brimsel/datasets/csv_reader.hpp>

namespace brimsel::datasets {

// Stack-loss data: AIRFLOW, WATERTEMP, ACIDCONC, STACKLOSS; 21 rows.
extern const std::string_view STACKLOSS_CSV;
// Star cluster CYG OB1: log.Te, log.light; 47 rows.
extern const std::string_view STARS_CYG_CSV;

// Parsed afresh at every call.
Dataset stackloss();
Dataset stars_cyg();

}  // namespace brimsel::datasets
