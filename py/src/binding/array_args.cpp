/*
 * Converts NumPy arrays into library vectors and matrices and builds new float64 arrays for
 * results, calling NumPy through its C API function table. Both conversions check type, dimension
 * count and data type in checked_array, take a read-only borrow on the array, then copy each
 * element from a byte offset computed from the strides, so any memory layout is accepted.
 * new_float64_array creates a C-ordered array and hands out its buffer, which py_array fills with
 * one memcpy.
 */
#include "binding/array_args.hpp"

#include <cstring>

#include "binding/convert.hpp"
#include "binding/numpy_api.hpp"

namespace _tolvane_py::binding {

namespace {

// Shared by the two array conversions: type, dimension count and data type.
PyResult<PyObject*> checked_array(PyObject* object, int ndim, const char* target) {
    const NumpyApi& api = numpy_api();
    // Subclasses pass the type check; it must come first because fields() reads the object as an
    // array.
    if (!PyObject_TypeCheck(object, array_type()) || fields(object)->nd != ndim)
        return conversion_error(object, target);
    auto descr_from_type = reinterpret_cast<DescrFromType>(api.table[kDescrFromTypeSlot]);
    auto equivalent = reinterpret_cast<EquivTypes>(api.table[kEquivTypesSlot]);
    Ref float64 = Ref::steal(static_cast<PyObject*>(descr_from_type(kFloat64TypeNumber)));
    if (!float64) fault_with_python_error("NumPy has no float64 data type");
    // Equivalence compares data types, so a different descriptor object for the same type still
    // passes.
    if (!equivalent(fields(object)->descr, float64.get())) return conversion_error(object, target);
    return object;
}

double element(const ArrayFields* a, npy_intp offset) {
    double value;
    // offset is in bytes and may be negative for reversed views.
    std::memcpy(&value, a->data + offset, sizeof value);  // arrays need not be aligned
    return value;
}

}  // namespace

PyResult<VectorArg> vector_arg(PyObject* object) {
    PY_TRY(PyObject * array, checked_array(object, 1, "ndarray[float64, 1-D]"));
    // The borrow is taken before copying and faults if an exclusive borrow overlaps the array.
    VectorArg out{brimsel_core::Vector(), ArrayBorrow(array)};
    const ArrayFields* a = fields(array);
    out.value.resize(a->dimensions[0]);
    // Strides are byte steps: a reversed view with stride -8 reads element 2 at offset -16 from
    // data.
    for (npy_intp i = 0; i < a->dimensions[0]; ++i) out.value[i] = element(a, i * a->strides[0]);
    return out;
}

PyResult<MatrixArg> matrix_arg(PyObject* object) {
    PY_TRY(PyObject * array, checked_array(object, 2, "ndarray[float64, 2-D]"));
    MatrixArg out{brimsel_core::Matrix(), ArrayBorrow(array)};
    const ArrayFields* a = fields(array);
    const npy_intp rows = a->dimensions[0];
    const npy_intp cols = a->dimensions[1];
    out.value.resize(rows, cols);
    // The column loop runs outside so the column-major destination fills in order; offsets from
    // both strides work for C, Fortran or strided views.
    for (npy_intp j = 0; j < cols; ++j)
        for (npy_intp i = 0; i < rows; ++i) out.value(i, j) = element(a, i * a->strides[0] + j * a->strides[1]);
    return out;
}

Ref new_float64_array(int ndim, const Py_ssize_t* shape, double** data) {
    const NumpyApi& api = numpy_api();
    auto descr_from_type = reinterpret_cast<DescrFromType>(api.table[kDescrFromTypeSlot]);
    auto new_from_descr = reinterpret_cast<NewFromDescr>(api.table[kNewFromDescrSlot]);
    void* descr = descr_from_type(kFloat64TypeNumber);  // the new array takes this reference
    if (descr == nullptr) created(nullptr, "array");
    // Null strides and data with flags 0: NumPy allocates a C-ordered buffer.
    Ref array = created(new_from_descr(array_type(), descr, ndim, shape, nullptr, nullptr, 0, nullptr), "array");
    *data = reinterpret_cast<double*>(fields(array.get())->data);
    return array;
}

Ref py_array(const Eigen::Ref<const brimsel_core::Vector>& vector) {
    const Py_ssize_t shape[1] = {static_cast<Py_ssize_t>(vector.size())};
    double* data = nullptr;
    Ref array = new_float64_array(1, shape, &data);
    // An empty vector's data() may be null, and memcpy needs valid pointers even for zero bytes.
    if (vector.size() > 0) std::memcpy(data, vector.data(), sizeof(double) * static_cast<std::size_t>(vector.size()));
    return array;
}

}  // namespace _tolvane_py::binding
