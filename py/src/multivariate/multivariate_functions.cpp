// The module functions mahalanobis_distances, classical_covariance,
// distance_cutoff and outlier_flags.

#include <cstdint>
#include <vector>

#include <brimsel/multivariate/mahalanobis.hpp>
#include "binding/array_args.hpp"
#include "multivariate/multivariate.hpp"

namespace _tolvane_py::multivariate {

using binding::PyResult;
using binding::Ref;
using brimsel_core::Matrix;
using brimsel_core::Vector;
using Sample = std::vector<double>;

namespace {

namespace mahalanobis = lib::mahalanobis;

// Eigen's Map only views the sample's buffer, and returning it as a Vector copies the data, so the
// result does not depend on values outliving it. The size is cast because Eigen indexes with a
// signed type.
Vector to_vector(const Sample& values) { return Vector::Map(values.data(), static_cast<Eigen::Index>(values.size())); }

// These names are the keywords Python callers use; loc comes in as a plain sample of doubles and
// becomes a Vector only inside the call.
constexpr auto kMahalanobisArgs =
    binding::signature("mahalanobis_distances", binding::arg<binding::MatrixArg>("x"), binding::arg<Sample>("loc"),
                       binding::arg<binding::MatrixArg>("scatter"));
constexpr auto kClassicalArgs = binding::signature("classical_covariance", binding::arg<binding::MatrixArg>("x"));
constexpr auto kDistanceCutoffArgs =
    binding::signature("distance_cutoff", binding::arg<std::uint64_t>("p"), binding::arg<double>("quantile"));
constexpr auto kFlagsArgs = binding::signature("outlier_flags", binding::arg<Sample>("distances"),
                                               binding::arg<std::uint64_t>("p"), binding::arg<double>("quantile"));

// Turns loc into a Vector and hands all three to the library unchanged; matching loc's length and
// scatter's order to x's columns is left to the library.
brimsel_core::Result<Vector> mahalanobis_distances_of(const Matrix& x, const Sample& loc, const Matrix& scatter) {
    return mahalanobis::mahalanobis_distances(x, to_vector(loc), scatter);
}

// The two arrays are made while x is still borrowed.
PyResult<Ref> classical_covariance_of(const Matrix& x) {
    // A failed library covariance leaves through PY_TRY here, before either Python array is built.
    PY_TRY(lib::linalg::MeanCovariance estimate, binding::library_result(mahalanobis::classical_covariance(x)));
    // The tuple order, mean first and covariance second, is the one the docstring promises.
    return binding::py_pair(binding::py_array(estimate.mean), binding::py_matrix(estimate.covariance));
}

// A plain forwarder, kept as a named function so binding::function can take it as a template
// argument.
double distance_cutoff_of(std::uint64_t p, double quantile) { return mahalanobis::distance_cutoff(p, quantile); }

// Gives one flag per distance, in the order the distances were given.
std::vector<bool> outlier_flags_of(const Sample& distances, std::uint64_t p, double quantile) {
    return mahalanobis::outlier_flags(to_vector(distances), p, quantile);
}

// The entries follow the registration order listed beside multivariate_functions; each pairs a
// signature with its implementation and docstring.
PyMethodDef kFunctions[] = {
    binding::function<kMahalanobisArgs, mahalanobis_distances_of>(
        "Robust Mahalanobis distances of every row of ``X`` given a location ``loc``\n"
        "(``p``-vector) and an SPD scatter ``scatter`` (``p × p``)."),
    binding::function<kClassicalArgs, classical_covariance_of>(
        "The classical (non-robust) mean and unbiased sample covariance of ``X``,\n"
        "returned as ``(mean, covariance)``."),
    binding::function<kDistanceCutoffArgs, distance_cutoff_of>(
        "The distance cutoff ``√χ²_{p, quantile}`` for flagging outliers on ``p``\nvariables."),
    binding::function<kFlagsArgs, outlier_flags_of>("Flag ``distances`` exceeding ``distance_cutoff(p, quantile)``."),
};

}  // namespace

// The span views a static array, so it stays valid for the life of the program.
std::span<PyMethodDef> multivariate_functions() { return kFunctions; }

}  // namespace _tolvane_py::multivariate
