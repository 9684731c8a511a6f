// The module initialiser and the module body: what `import _tolvane_py`
// registers, in order.

#include <atomic>
#include <cstdint>

#include "binding/call.hpp"
#include "binding/class.hpp"
#include "binding/convert.hpp"
#include "binding/module.hpp"
#include "datasets/dataset_functions.hpp"
#include "error/robust_error.hpp"
#include "location/location.hpp"
#include "loss/loss.hpp"
#include "multivariate/multivariate.hpp"
#include "regression/regression.hpp"
#include "scale/py_scale.hpp"

namespace _tolvane_py {

using binding::PendingError;
using binding::PyResult;
using binding::Ref;
using binding::Status;

namespace {

// ---- registration list ---------------------------------------------------------
// The order of these lists is the order of the module's `__all__`. To add a
// class, append its ClassSpec where it belongs; to add module functions, append
// the family's PyMethodDef list (each family keeps its functions in order).

const binding::ClassSpec* const kClasses[] = {
    &loss::kLossClass,
    &scale::kScaleClass,
    &location::kLocationFitClass,
    &location::kHodgesLehmannFitClass,
    &regression::kRegressionFitClass,
    &regression::kLtsFitClass,
    &regression::kTheilSenFitClass,
    &multivariate::kScatterFitClass,
    &multivariate::kMcdFitClass,
    &multivariate::kTylerFitClass,
    &regression::kMEstimatorClass,
    &regression::kSEstimatorClass,
    &regression::kMMEstimatorClass,
    &regression::kLtsClass,
    &multivariate::kMcdClass,
    &multivariate::kOgkClass,
    &multivariate::kMScatterClass,
    &multivariate::kTylerClass,
};

using FunctionGroup = std::span<PyMethodDef> (*)();
const FunctionGroup kFunctionGroups[] = {
    &loss::loss_functions,    // least_squares ... hampel, gaussian_efficiency, asymptotic_variance, breakdown_point
    &scale::scale_functions,  // mad, qn, sn, huber_proposal2
    &location::location_functions,          // m_location, trimmed_mean, winsorized_mean, hodges_lehmann
    &regression::regression_functions,      // theil_sen
    &multivariate::multivariate_functions,  // mahalanobis_distances, classical_covariance, distance_cutoff,
                                            // outlier_flags
};

// ---- module body -----------------------------------------------------------------

Status add_datasets(PyObject* module) {
    Ref submodule = Ref::steal(PyModule_New("datasets"));
    if (!submodule) return PendingError::fetch();
    for (PyMethodDef& def : datasets::dataset_functions()) PY_CHECK(binding::add_function(submodule.get(), &def));
    PY_CHECK(binding::add_to_module(module, "datasets", submodule));
    Ref sys = Ref::steal(PyImport_ImportModule("sys"));
    if (!sys) return PendingError::fetch();
    Ref modules = Ref::steal(PyObject_GetAttrString(sys.get(), "modules"));
    if (!modules) return PendingError::fetch();
    Ref key = binding::py_str("tolvane_py.datasets");
    if (PyObject_SetItem(modules.get(), key.get(), submodule.get()) != 0) return PendingError::fetch();
    return binding::kOk;
}

Status module_body(PyObject* module) {
    PY_CHECK(binding::add_to_module(module, "__version__", binding::py_str("0.1.0")));
    PY_CHECK(binding::add_to_module(module, "RobustError", Ref::borrow(error::robust_error_class())));
    for (const binding::ClassSpec* spec : kClasses) PY_CHECK(binding::register_class(module, *spec));
    for (FunctionGroup group : kFunctionGroups)
        for (PyMethodDef& def : group()) PY_CHECK(binding::add_function(module, &def));
    return add_datasets(module);
}

// ---- initialiser -------------------------------------------------------------------

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_tolvane_py",
    "The compiled extension module. Registered classes and functions are surfaced\n"
    "to users through the `tolvane_py` Python package.",
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// The interpreter that imported the module first; no other may import it.
std::atomic<std::int64_t> owner_interpreter{-1};
// Set once a module body has run to its end; never released.
PyObject* module_object = nullptr;

PyResult<Ref> initialise() {
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1 && PyErr_Occurred()) return PendingError::fetch();
    std::int64_t expected = -1;
    if (!owner_interpreter.compare_exchange_strong(expected, current) && expected != current)
        return PendingError::lazy(PyExc_ImportError,
                                  "_tolvane_py does not support being imported in more than one interpreter "
                                  "per process (it was first imported by interpreter " +
                                      std::to_string(expected) + ")");
    if (module_object != nullptr) return Ref::borrow(module_object);

    // A failed body keeps nothing: the next import runs it again on a new module,
    // reusing the type objects and exception class made so far.
    Ref module = Ref::steal(PyModule_Create(&module_def));
    if (!module) return PendingError::fetch();
    PY_CHECK(module_body(module.get()));
    if (module_object == nullptr) module_object = Ref(module).release();
    return Ref::borrow(module_object);
}

}  // namespace

}  // namespace _tolvane_py

PyMODINIT_FUNC PyInit__tolvane_py() {
    return _tolvane_py::binding::run_entry([] { return _tolvane_py::initialise(); });
}
