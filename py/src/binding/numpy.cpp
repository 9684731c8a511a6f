/*
 * Moves data between NumPy float64 arrays and the core vector and matrix types without NumPy's
 * headers, reading the C-API table from the _ARRAY_API capsule and array fields through a mirrored
 * struct layout. vector_arg and matrix_arg check an argument's type, dimension count and data
 * type, take a shared borrow on it through a process-wide registry, then copy its elements by
 * stride; new_float64_array and py_array go the other way. The registry lives in a capsule on
 * NumPy's multiarray module so that borrows are checked across extensions. Both the registry and
 * the API table are looked up once and cached in statics.
 */
#include "binding/numpy.hpp"

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "binding/call.hpp"
#include "binding/convert.hpp"
#include <brimsel_core/fault.hpp>
#include "binding/text.hpp"

namespace _tolvane_py::binding {

namespace {

using npy_intp = Py_ssize_t;

// Leading fields of NumPy's array object (unchanged from NumPy 1.7 through 2.x).
struct ArrayFields {
    PyObject header;
    char* data;
    int nd;
    npy_intp* dimensions;
    npy_intp* strides;
    PyObject* base;
    void* descr;
    int flags;
};

// Slots of the C-API table that the bridge uses.
constexpr std::size_t kArrayTypeSlot = 2;
constexpr std::size_t kDescrFromTypeSlot = 45;
constexpr std::size_t kNewFromDescrSlot = 94;
constexpr std::size_t kEquivTypesSlot = 182;
constexpr int kFloat64TypeNumber = 12;

using DescrFromType = void* (*)(int);
using NewFromDescr = PyObject* (*)(PyTypeObject*, void*, int, const npy_intp*, const npy_intp*, void*, int,
                                   PyObject*);
using EquivTypes = unsigned char (*)(void*, void*);

// Meaningful only on objects already known to be NumPy arrays; the cast reads their fields
// directly.
ArrayFields* fields(PyObject* array) { return reinterpret_cast<ArrayFields*>(array); }

// A fault caused by a failed interpreter call: the interpreter's error joins
// the message and is cleared, so that PanicException, not that error, is raised.
[[noreturn]] void fault_with_python_error(std::string message) {
    if (PyErr_Occurred()) {
        Ref exception = PendingError::fetch().materialise();
        message += ": " + type_qualname(exception.get()) + ": " + str_of(exception.get(), "");
    }
    brimsel_core::fault(std::move(message));
}

[[noreturn]] void capsule_fault(const std::string& detail) {
    fault_with_python_error("Failed to access NumPy array API capsule: " + detail);
}

Ref import_or_fault(const std::string& name) {
    Ref module = Ref::steal(PyImport_ImportModule(name.c_str()));
    if (!module) capsule_fault("cannot import " + name);
    return module;
}

Ref attribute_or_fault(PyObject* owner, const char* attribute, const std::string& owner_name) {
    Ref value = Ref::steal(PyObject_GetAttrString(owner, attribute));
    if (!value) capsule_fault("cannot read " + owner_name + "." + attribute);
    return value;
}

PyTypeObject* array_type() { return static_cast<PyTypeObject*>(numpy_api().table[kArrayTypeSlot]); }

// ---- The process-wide borrow registry -----------------------------------
//
// It lives as a capsule attribute of NumPy's multiarray module so that every
// extension in the process using this layout sees the same borrows. Borrows
// are keyed by the object that owns the memory and by the byte range an array
// spans; a shared borrow conflicts only with an overlapping exclusive one.

constexpr const char* kRegistryAttribute = "_tolvane_borrow_registry_v1";
constexpr std::uint64_t kRegistryVersion = 1;

extern "C" {
// A plain C struct, so that separately built extensions can call through its function pointers;
// the version field lets a reader reject an older layout.
struct BorrowRegistry {
    std::uint64_t version;
    void* state;
    int (*acquire_shared)(void* state, PyObject* array);     // 0 ok, -1 conflict
    int (*acquire_exclusive)(void* state, PyObject* array);  // 0 ok, -1 conflict
    void (*release_shared)(void* state, PyObject* array);
    void (*release_exclusive)(void* state, PyObject* array);
};
}

struct Span {
    PyObject* owner;
    char* begin;
    char* end;
};

// Computes the byte range an array's elements cover under its memory owner. A dimension of size n
// and stride s stretches the range by (n-1)*s, downward when s is negative; e.g. ten doubles with
// stride 8 give begin=data and end=data+72, plus 8 bytes for the last element, so 80 bytes in all.
// Any zero dimension yields an empty span, which the registry ignores.
Span span_of(PyObject* array) {
    ArrayFields* a = fields(array);
    PyObject* owner = array;
    // Views point at the array that owns their memory (NumPy collapses chains,
    // but a view of a buffer-backed array points at that buffer's owner).
    while (fields(owner)->base != nullptr) {
        owner = fields(owner)->base;
        // A base that is not an array has no ArrayFields, so the walk stops there and that object
        // becomes the owner.
        if (!PyObject_TypeCheck(owner, array_type())) break;
    }
    char* begin = a->data;
    char* end = a->data;
    for (int d = 0; d < a->nd; ++d) {
        if (a->dimensions[d] == 0) return {owner, a->data, a->data};
        npy_intp extent = (a->dimensions[d] - 1) * a->strides[d];
        if (extent < 0) begin += extent;
        else end += extent;
    }
    // The last element's width is taken to be that of a double.
    return {owner, begin, end + sizeof(double)};
}

// Exact (begin, end) pairs are the keys, so a release matches only a borrow that spans the same
// bytes under the same owner.
struct RegistryState {
    // owner -> (begin, end) -> count of shared borrows, or -1 for an exclusive one
    std::map<PyObject*, std::map<std::pair<char*, char*>, std::int64_t>> borrows;
};

// Half-open ranges: [a,b) and [c,d) overlap when a<d and c<b, so ranges that merely touch do not
// conflict.
bool overlaps(const std::pair<char*, char*>& range, const Span& span) {
    return range.first < span.end && span.begin < range.second;
}

// Returns 0 on success or -1 on conflict. A shared request fails only against an overlapping
// exclusive borrow (count -1); an exclusive request fails against any overlapping borrow. Repeated
// shared borrows of one range add to its count, e.g. two readers leave 2.
int registry_acquire(void* raw, PyObject* array, bool exclusive) noexcept {
    try {
        auto* state = static_cast<RegistryState*>(raw);
        Span span = span_of(array);
        if (span.begin == span.end) return 0;
        auto& ranges = state->borrows[span.owner];
        for (const auto& [range, count] : ranges)
            if (overlaps(range, span) && (exclusive || count < 0)) return -1;
        auto& count = ranges[{span.begin, span.end}];
        count = exclusive ? -1 : count + 1;
        return 0;
    } catch (...) {
        return -1;
    }
}

// Undoes one acquire for the same span. An exclusive entry is erased outright, a shared one only
// when its count reaches 0, and an owner with no ranges left is dropped. Spans that were never
// recorded, including empty ones, are ignored.
void registry_release(void* raw, PyObject* array, bool exclusive) noexcept {
    auto* state = static_cast<RegistryState*>(raw);
    Span span = span_of(array);
    if (span.begin == span.end) return;
    auto owner = state->borrows.find(span.owner);
    if (owner == state->borrows.end()) return;
    auto entry = owner->second.find({span.begin, span.end});
    if (entry == owner->second.end()) return;
    if (exclusive || --entry->second == 0) owner->second.erase(entry);
    if (owner->second.empty()) state->borrows.erase(owner);
}

// C-linkage entry points stored in the registry struct, each fixing the exclusive flag.
extern "C" int acquire_shared_entry(void* state, PyObject* array) { return registry_acquire(state, array, false); }
extern "C" int acquire_exclusive_entry(void* state, PyObject* array) { return registry_acquire(state, array, true); }
extern "C" void release_shared_entry(void* state, PyObject* array) { registry_release(state, array, false); }
extern "C" void release_exclusive_entry(void* state, PyObject* array) { registry_release(state, array, true); }

// Finds or installs the registry and caches its pointer. The capsule name doubles as the attribute
// name, so PyCapsule_GetPointer checks that the attribute holds a capsule of this kind.
const BorrowRegistry& borrow_registry() {
    static const BorrowRegistry* registry = nullptr;
    if (registry != nullptr) return *registry;
    require_lock_mark();
    const NumpyApi& api = numpy_api();
    const std::string module_name = api.core_module + ".multiarray";
    Ref module = import_or_fault(module_name);
    Ref existing = Ref::steal(PyObject_GetAttrString(module.get(), kRegistryAttribute));
    if (!existing) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            fault_with_python_error("cannot read the array borrow registry");
        PyErr_Clear();
        // Created once per process and never freed: other extensions may hold it.
        auto* made = new BorrowRegistry{kRegistryVersion, new RegistryState, &acquire_shared_entry,
                                        &acquire_exclusive_entry, &release_shared_entry,
                                        &release_exclusive_entry};
        Ref capsule = Ref::steal(PyCapsule_New(made, kRegistryAttribute, nullptr));
        if (!capsule || PyObject_SetAttrString(module.get(), kRegistryAttribute, capsule.get()) != 0) {
            // The fault carries its own message, so any interpreter error is dropped rather than
            // left pending.
            PyErr_Clear();
            brimsel_core::fault("cannot install the array borrow registry");
        }
        existing = std::move(capsule);
    }
    auto* found = static_cast<const BorrowRegistry*>(PyCapsule_GetPointer(existing.get(), kRegistryAttribute));
    // A registry of this version or a newer one is accepted; an older one faults.
    if (found == nullptr || found->version < kRegistryVersion) {
        PyErr_Clear();
        brimsel_core::fault("the array borrow registry has an unexpected layout");
    }
    // If the lookup above ran Python code that let another caller cache a registry first, that one
    // is kept.
    if (registry == nullptr) registry = found;
    return *registry;
}

// Shared by the two array conversions: type, dimension count and data type.
PyResult<PyObject*> checked_array(PyObject* object, int ndim, const char* target) {
    // Returns the object itself, borrowed, when it is a NumPy array with exactly ndim dimensions
    // and a data type equivalent to float64; otherwise it returns a conversion error naming
    // target.
    const NumpyApi& api = numpy_api();
    if (!PyObject_TypeCheck(object, array_type()) || fields(object)->nd != ndim)
        return conversion_error(object, target);
    auto descr_from_type = reinterpret_cast<DescrFromType>(api.table[kDescrFromTypeSlot]);
    auto equivalent = reinterpret_cast<EquivTypes>(api.table[kEquivTypesSlot]);
    // A new descriptor reference from the table, released when float64 goes out of scope.
    Ref float64 = Ref::steal(static_cast<PyObject*>(descr_from_type(kFloat64TypeNumber)));
    if (!float64) fault_with_python_error("NumPy has no float64 data type");
    if (!equivalent(fields(object)->descr, float64.get())) return conversion_error(object, target);
    return object;
}

// Reads one double at a byte offset from the data pointer; offsets come from strides, which may be
// negative.
double element(const ArrayFields* a, npy_intp offset) {
    double value;
    std::memcpy(&value, a->data + offset, sizeof value);  // arrays need not be aligned
    return value;
}

}  // namespace

// Imports NumPy, picks the core package by major version and takes the table from its _ARRAY_API
// capsule. The result is cached for the process, and failures fault instead of returning.
const NumpyApi& numpy_api() {
    static const NumpyApi* api = nullptr;
    if (api != nullptr) return *api;

    Ref numpy = import_or_fault("numpy");
    Ref version = attribute_or_fault(numpy.get(), "__version__", "numpy");
    Ref lib = import_or_fault("numpy.lib");
    Ref numpy_version = attribute_or_fault(lib.get(), "NumpyVersion", "numpy.lib");
    Ref parsed = Ref::steal(PyObject_CallFunctionObjArgs(numpy_version.get(), version.get(), nullptr));
    if (!parsed) capsule_fault("cannot parse the NumPy version");
    Ref major_object = attribute_or_fault(parsed.get(), "major", "NumpyVersion");
    // PyLong_AsLong reports failure as -1, which the range check below turns into a fault.
    long major = PyLong_AsLong(major_object.get());
    if (major < 0 || major > 255) capsule_fault("NumPy major version out of range");

    std::string core = major >= 2 ? "numpy._core" : "numpy.core";
    Ref multiarray = import_or_fault(core + ".multiarray");
    Ref capsule = attribute_or_fault(multiarray.get(), "_ARRAY_API", core + ".multiarray");
    if (!PyCapsule_CheckExact(capsule.get())) capsule_fault("_ARRAY_API is not a capsule");
    const char* name = PyCapsule_GetName(capsule.get());
    // Asking with the capsule's own name makes the pointer lookup accept whatever name NumPy gave
    // the capsule.
    void* table = PyCapsule_GetPointer(capsule.get(), name);
    if (table == nullptr) capsule_fault("_ARRAY_API holds no table");

    // Importing may have let another thread fill the slot meanwhile: keep the first.
    if (api == nullptr) api = new NumpyApi{static_cast<void**>(table), std::move(core)};
    return *api;
}

// Holds a shared borrow on the array for this object's lifetime; a conflicting exclusive borrow
// faults.
ArrayBorrow::ArrayBorrow(PyObject* array) : array_(Ref::borrow(array)) {
    require_lock_mark();
    const BorrowRegistry& registry = borrow_registry();
    if (registry.acquire_shared(registry.state, array) != 0) {
        // Empties array_ before the fault, so nothing holds the array once construction is
        // abandoned.
        array_ = Ref();
        brimsel_core::fault("array is borrowed exclusively elsewhere; a read-only borrow conflicts with it");
    }
}

// Releases this object's own borrow first, then takes over the other's. The moved-from Ref is left
// empty, so the other object's end does nothing.
ArrayBorrow& ArrayBorrow::operator=(ArrayBorrow&& other) noexcept {
    if (this != &other) {
        end();
        array_ = std::move(other.array_);
    }
    return *this;
}

ArrayBorrow::~ArrayBorrow() { end(); }

// Clearing array_ after the release makes a second end, or the destructor after an explicit end, a
// no-op.
void ArrayBorrow::end() noexcept {
    if (!array_) return;
    // Constructed only after the registry exists, so this lookup cannot fail.
    const BorrowRegistry& registry = borrow_registry();
    registry.release_shared(registry.state, array_.get());
    array_ = Ref();
}

// The shared borrow is taken before the copy and stays with the returned VectorArg. Element i is
// read at offset i*stride, so views with negative or zero strides work.
PyResult<VectorArg> vector_arg(PyObject* object) {
    PY_TRY(PyObject * array, checked_array(object, 1, "ndarray[float64, 1-D]"));
    VectorArg out{brimsel_core::Vector(), ArrayBorrow(array)};
    const ArrayFields* a = fields(array);
    out.value.resize(a->dimensions[0]);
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
    // Fills the matrix column by column; element (i, j) is read at i*strides[0] + j*strides[1],
    // e.g. (1, 2) of a C-ordered 3x4 array with strides 32 and 8 is at offset 48.
    for (npy_intp j = 0; j < cols; ++j)
        for (npy_intp i = 0; i < rows; ++i)
            out.value(i, j) = element(a, i * a->strides[0] + j * a->strides[1]);
    return out;
}

// Creates an uninitialised C-ordered float64 array of the given shape and reports its data buffer
// through data, for the caller to fill.
Ref new_float64_array(int ndim, const Py_ssize_t* shape, double** data) {
    const NumpyApi& api = numpy_api();
    auto descr_from_type = reinterpret_cast<DescrFromType>(api.table[kDescrFromTypeSlot]);
    auto new_from_descr = reinterpret_cast<NewFromDescr>(api.table[kNewFromDescrSlot]);
    void* descr = descr_from_type(kFloat64TypeNumber);  // the new array takes this reference
    // A missing descriptor goes through the same creation check as a failed array.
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
    // An empty vector skips the copy, so its data pointer is never read.
    if (vector.size() > 0) std::memcpy(data, vector.data(), sizeof(double) * static_cast<std::size_t>(vector.size()));
    return array;
}

}  // namespace _tolvane_py::binding
