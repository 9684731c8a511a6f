#pragma once
// Array arguments and results. An array argument is borrowed read-only in the
// process-wide registry for as long as its copy lives; result arrays are new
// C-contiguous float64 arrays holding a copy.

#include <Eigen/Core>

#include <brimsel_core/linalg.hpp>
#include "binding/borrow_registry.hpp"
#include "binding/object.hpp"
#include "binding/py_result.hpp"
#include "binding/python.hpp"

namespace _tolvane_py::binding {

// Array arguments: the copy, plus the borrow that lasts as long as the value.
struct VectorArg {
    brimsel_core::Vector value;
    ArrayBorrow borrow;
};
struct MatrixArg {
    brimsel_core::Matrix value;
    ArrayBorrow borrow;
};

// A NumPy array (or subclass) of native float64 with exactly 1 / 2 dimensions.
PyResult<VectorArg> vector_arg(PyObject* object);
PyResult<MatrixArg> matrix_arg(PyObject* object);

// A new C-contiguous float64 array of the given shape; `data` receives its buffer.
Ref new_float64_array(int ndim, const Py_ssize_t* shape, double** data);

// Results: new float64 arrays holding a copy, always C-contiguous (library
// matrices are column-major, so a matrix is copied into row-major order).
Ref py_array(const Eigen::Ref<const brimsel_core::Vector>& vector);

template <class Derived>
Ref py_matrix(const Eigen::DenseBase<Derived>& matrix) {
    const Py_ssize_t shape[2] = {static_cast<Py_ssize_t>(matrix.rows()), static_cast<Py_ssize_t>(matrix.cols())};
    double* data = nullptr;
    Ref array = new_float64_array(2, shape, &data);
    if (matrix.size() > 0)
        Eigen::Map<Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>>(data, matrix.rows(),
                                                                                           matrix.cols()) = matrix;
    return array;
}

}  // namespace _tolvane_py::binding
