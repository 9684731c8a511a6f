/*
 * Keeps a process-wide table of array borrows, stored as a capsule on NumPy's multiarray module
 * and reached through C function pointers so other extensions using the same layout share it.
 * borrow_registry finds or installs the table once and caches it; RegistryState maps each memory
 * owner to byte ranges with a shared count or an exclusive mark. ArrayBorrow takes a keyed shared
 * borrow when constructed and releases that stored key when it ends, is destroyed or is
 * move-assigned over. Both paths require the lock mark.
 */
#include "binding/borrow_registry.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <brimsel_core/fault.hpp>
#include "binding/call.hpp"
#include "binding/numpy_api.hpp"

namespace _tolvane_py::binding {

namespace {

constexpr const char* kRegistryAttribute = "_tolvane_borrow_registry_v1";
// Version 2 appends the keyed entries; the version 1 prefix is unchanged.
constexpr std::uint64_t kRegistryVersion = 2;

extern "C" {
// C layout shared with other extensions: field order and types form the interface and must not
// change.
struct BorrowRegistry {
    std::uint64_t version;
    void* state;
    int (*acquire_shared)(void* state, PyObject* array);     // 0 ok, -1 conflict
    int (*acquire_exclusive)(void* state, PyObject* array);  // 0 ok, -1 conflict
    void (*release_shared)(void* state, PyObject* array);
    void (*release_exclusive)(void* state, PyObject* array);
    // Version 2: the shared borrow's key is given back, and released as it was taken.
    int (*acquire_shared_keyed)(void* state, PyObject* array, BorrowKey* key);  // 0 ok, -1 conflict
    void (*release_shared_key)(void* state, const BorrowKey* key);
};
}

// Range example: shape (3, 4) with strides (32, 8) gives extents 64 and 24, so end = data + 88 +
// 8, covering 96 bytes; any zero-length dimension yields an empty range.
BorrowKey key_of(PyObject* array) {
    ArrayFields* a = fields(array);
    PyObject* owner = array;
    // Views point at the array that owns their memory (NumPy collapses chains,
    // but a view of a buffer-backed array points at that buffer's owner).
    while (fields(owner)->base != nullptr) {
        // The walk stops at a base that is not an array, keying the borrow by that buffer owner.
        owner = fields(owner)->base;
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
    return {owner, begin, end + sizeof(double)};
}

struct RegistryState {
    // owner -> (begin, end) -> count of shared borrows, or -1 for an exclusive one
    std::map<PyObject*, std::map<std::pair<char*, char*>, std::int64_t>> borrows;
};

// Ranges are half-open, so [0, 8) and [8, 16) do not overlap.
bool overlaps(const std::pair<char*, char*>& range, const BorrowKey& key) {
    return range.first < key.end && key.begin < range.second;
}

// An exclusive request conflicts with any overlapping entry and a shared one only with an
// overlapping exclusive (count < 0); a repeated shared range just increments its count. Exceptions
// become -1 because this is called through C pointers.
int acquire_key(void* raw, const BorrowKey& key, bool exclusive) noexcept {
    try {
        auto* state = static_cast<RegistryState*>(raw);
        // Empty ranges are never recorded, which matches release_key's early return.
        if (key.begin == key.end) return 0;
        auto& ranges = state->borrows[key.owner];
        for (const auto& [range, count] : ranges)
            if (overlaps(range, key) && (exclusive || count < 0)) return -1;
        auto& count = ranges[{key.begin, key.end}];
        count = exclusive ? -1 : count + 1;
        return 0;
    } catch (...) {
        return -1;
    }
}

void release_key(void* raw, const BorrowKey& key, bool exclusive) noexcept {
    auto* state = static_cast<RegistryState*>(raw);
    if (key.begin == key.end) return;
    auto owner = state->borrows.find(key.owner);
    if (owner == state->borrows.end()) return;
    auto entry = owner->second.find({key.begin, key.end});
    if (entry == owner->second.end()) return;
    // Exclusive entries go at once, shared ones when their count reaches zero; empty owner maps
    // are removed so the map does not grow with dead owners.
    if (exclusive || --entry->second == 0) owner->second.erase(entry);
    if (owner->second.empty()) state->borrows.erase(owner);
}

// The unkeyed entries recompute the key at release, so a reshaped array may name a different
// range; the keyed pair avoids this.
extern "C" int acquire_shared_entry(void* state, PyObject* array) { return acquire_key(state, key_of(array), false); }
extern "C" int acquire_exclusive_entry(void* state, PyObject* array) { return acquire_key(state, key_of(array), true); }
extern "C" void release_shared_entry(void* state, PyObject* array) { release_key(state, key_of(array), false); }
extern "C" void release_exclusive_entry(void* state, PyObject* array) { release_key(state, key_of(array), true); }
// The key is written before acquiring, so the caller holds it even on conflict.
extern "C" int acquire_shared_keyed_entry(void* state, PyObject* array, BorrowKey* key) {
    *key = key_of(array);
    return acquire_key(state, *key, false);
}
extern "C" void release_shared_key_entry(void* state, const BorrowKey* key) { release_key(state, *key, false); }

// The result is cached after the first success; later calls skip the import and the lock check.
const BorrowRegistry& borrow_registry() {
    static const BorrowRegistry* registry = nullptr;
    if (registry != nullptr) return *registry;
    require_lock_mark();
    const NumpyApi& api = numpy_api();
    const std::string module_name = api.core_module + ".multiarray";
    Ref module = import_or_fault(module_name);
    Ref existing = Ref::steal(PyObject_GetAttrString(module.get(), kRegistryAttribute));
    // Only a missing attribute leads to creating the table; any other lookup error is fatal.
    if (!existing) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            fault_with_python_error("cannot read the array borrow registry");
        PyErr_Clear();
        // Created once per process and never freed: other extensions may hold it.
        auto* made = new BorrowRegistry{
            kRegistryVersion,      new RegistryState,        &acquire_shared_entry,       &acquire_exclusive_entry,
            &release_shared_entry, &release_exclusive_entry, &acquire_shared_keyed_entry, &release_shared_key_entry};
        // No capsule destructor is given, so the table outlives the module.
        Ref capsule = Ref::steal(PyCapsule_New(made, kRegistryAttribute, nullptr));
        if (!capsule || PyObject_SetAttrString(module.get(), kRegistryAttribute, capsule.get()) != 0) {
            PyErr_Clear();
            brimsel_core::fault("cannot install the array borrow registry");
        }
        existing = std::move(capsule);
    }
    // PyCapsule_GetPointer also checks the capsule name, returning null on a mismatch.
    auto* found = static_cast<const BorrowRegistry*>(PyCapsule_GetPointer(existing.get(), kRegistryAttribute));
    if (found == nullptr || found->version < kRegistryVersion) {
        PyErr_Clear();
        brimsel_core::fault("the array borrow registry has an unexpected layout");
    }
    if (registry == nullptr) registry = found;
    return *registry;
}

}  // namespace

ArrayBorrow::ArrayBorrow(PyObject* array) : array_(Ref::borrow(array)) {
    require_lock_mark();
    const BorrowRegistry& registry = borrow_registry();
    // array_ serves as the "borrow held" flag in end(), so it is cleared before faulting on a
    // refused acquire.
    if (registry.acquire_shared_keyed(registry.state, array, &key_) != 0) {
        array_ = Ref();
        brimsel_core::fault("array is borrowed exclusively elsewhere; a read-only borrow conflicts with it");
    }
}

// The self check keeps a self-move from releasing the borrow it would then keep.
ArrayBorrow& ArrayBorrow::operator=(ArrayBorrow&& other) noexcept {
    if (this != &other) {
        end();
        array_ = std::move(other.array_);
        key_ = other.key_;
    }
    return *this;
}

ArrayBorrow::~ArrayBorrow() { end(); }

// The stored key is released, not one recomputed from the array; clearing array_ makes a second
// end() do nothing.
void ArrayBorrow::end() noexcept {
    if (!array_) return;
    // Constructed only after the registry exists, so this lookup cannot fail.
    const BorrowRegistry& registry = borrow_registry();
    registry.release_shared_key(registry.state, &key_);
    array_ = Ref();
}

}  // namespace _tolvane_py::binding
