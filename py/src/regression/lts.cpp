// The Python class Lts: least trimmed squares by FAST-LTS.

#include <cstdint>
#include <optional>

#include "regression/fit_arguments.hpp"
#include "regression/regression.hpp"
#include <brimsel/regression/lts.hpp>
#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include "error/robust_error.hpp"

namespace _tolvane_py::regression {

using binding::ArgSpec;
using binding::Args;
using binding::PyResult;
using binding::Ref;
using brimsel_core::Matrix;
using brimsel_core::Vector;

namespace {

using Settings = brimsel::regression::lts::Lts;

constexpr const char* kKeywords[] = {"coverage", "n_subsamples", "seed", "tol", "max_iter"};
constexpr ArgSpec kNewArgs{"__new__", "Lts", {}, 0, kKeywords};
constexpr ArgSpec kFitArgs{"fit", "Lts", kFitParameters, 2, {}};

PyResult<Ref> new_body(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, binding::parse_args(kNewArgs, args, kwargs));
    PY_TRY(std::optional<double> coverage, parsed.get_optional(0, binding::float_arg));
    PY_TRY(std::uint64_t n_subsamples, parsed.get_or(1, binding::count_arg, std::uint64_t{500}));
    PY_TRY(std::optional<std::uint64_t> seed, parsed.get_optional(2, binding::count_arg));
    PY_TRY(double tol, parsed.get_or(3, binding::float_arg, 1e-8));
    PY_TRY(std::uint64_t max_iter, parsed.get_or(4, binding::count_arg, std::uint64_t{100}));
    return binding::new_instance(type, Lts{coverage, seed, n_subsamples, tol, max_iter});
}

PyResult<Ref> fit_body(const Lts& self, const Args& args) {
    PY_TRY(auto fitted, fit_on_arrays(args, [&](const Matrix& x, const Vector& y) {
               const Settings settings{self.coverage, self.n_subsamples, self.seed.value_or(kLtsDefaultSeed),
                                       self.tol, self.max_iter};
               return settings.fit(x, y);
           }));
    if (!fitted.ok()) return error::to_py_err(fitted.error());
    return binding::new_instance(kLtsFitClass, LtsFit{std::move(fitted).value()});
}

const binding::MethodEntry kMethods[] = {
    binding::method<Lts, kLtsClass, kFitArgs, fit_body>("fit", kFitDoc),
};

binding::TypeCell cell;

}  // namespace

const binding::ClassSpec kLtsClass{
    "Lts",
    "_tolvane_py::regression::Lts",
    "Least Trimmed Squares (FAST-LTS): a high-breakdown initializer that minimises\n"
    "the sum of the ``h`` smallest squared residuals.",
    "(*, coverage=None, n_subsamples=500, seed=None, tol=1e-8, max_iter=100)",
    kMethods,
    {},
    &binding::constructor_entry<new_body>,
    nullptr,
    binding::instance_layout<Lts>(),
    &cell,
};

}  // namespace _tolvane_py::regression
