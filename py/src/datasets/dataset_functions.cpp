/*
 * Exposes the library's built-in datasets as module functions that take no arguments. Each call
 * gets the dataset from the library and returns a new (X, y) tuple, with X as a matrix array and y
 * as a vector array.
 */
#include "datasets/dataset_functions.hpp"

#include <brimsel/datasets/datasets.hpp>
#include "binding/class.hpp"

namespace _tolvane_py::datasets {

using binding::PyResult;
using binding::Ref;

namespace {

// (X, y) as new C-contiguous float64 arrays; the library's copies are freed on return.
Ref as_pair(const brimsel::datasets::Dataset& data) {
    Ref x = binding::py_matrix(data.x);
    Ref y = binding::py_array(data.y);
    // Both arrays are moved into the pair.
    return binding::py_pair(std::move(x), std::move(y));
}

Ref stackloss_of() { return as_pair(brimsel::datasets::stackloss()); }
Ref stars_cyg_of() { return as_pair(brimsel::datasets::stars_cyg()); }

// A span over this table is handed out, so the table's size alone gives the number of functions,
// in this order.
PyMethodDef kFunctions[] = {
    binding::function_noargs<stackloss_of>(
        "stackloss",
        "Brownlee's stack-loss data: 21 observations. Returns ``(X, y)`` with ``X``\n"
        "shaped ``21 × 3`` (air flow, water temperature, acid concentration) and ``y``\nthe stack loss."),
    binding::function_noargs<stars_cyg_of>(
        "stars_cyg",
        "Hertzsprung–Russell diagram of star cluster CYG OB1: 47 stars. Returns\n"
        "``(X, y)`` with ``X`` shaped ``47 × 1`` (``log.Te``) and ``y`` (``log.light``).\n"
        "Cases 11, 20, 30, 34 are giant-star outliers."),
};

}  // namespace

// The span points into the static table, so it stays valid for the whole process.
std::span<PyMethodDef> dataset_functions() { return kFunctions; }

}  // namespace _tolvane_py::datasets
