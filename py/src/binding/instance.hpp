#pragma once
// Instances: the record lives inline after the object header, moved in by
// new_instance, which also marks the instance constructed. An instance made
// some other way (a replaced __new__ calling object.__new__) holds no record:
// every receiver check refuses it, and deallocation destroys nothing.
//
// Records are immutable once wrapped, except that a record type declaring
// `static constexpr bool kThreadBound = true;` (and its full path as
// `static constexpr const char* kBindingType`) is bound to the thread that
// created the instance: use from another thread is an internal fault; release
// on another thread is reported, and the record is released all the same (it
// must hold nothing that only its own thread may free).

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <new>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>

#include <brimsel_core/fault.hpp>
#include "binding/args.hpp"
#include "binding/class_spec.hpp"
#include "binding/convert.hpp"
#include "binding/object.hpp"
#include "binding/py_result.hpp"
#include "binding/python.hpp"
#include "binding/thread_id.hpp"

namespace _tolvane_py::binding {

template <class Record>
concept ThreadBoundRecord = requires {
    requires Record::kThreadBound;
    { Record::kBindingType } -> std::convertible_to<const char*>;
};

template <class Record>
struct Instance {
    PyObject header;
    bool constructed;  // zero in memory the interpreter allocated without us
    Record record;
};

template <class Record>
requires ThreadBoundRecord<Record>
struct Instance<Record> {
    PyObject header;
    bool constructed;
    Record record;
    // Shared borrows in progress; all ones would mark an exclusive borrow.
    std::atomic<std::uint64_t> borrow_count;
    std::uint64_t owner_thread;
};

template <class Record>
void dealloc_instance(PyObject* self) noexcept;

void report_unraisable_fault(const std::string* message, const std::source_location* where) noexcept;
void report_unsendable_drop(const char* binding_type) noexcept;
[[noreturn]] void unsendable_use_fault(const char* binding_type, std::uint64_t caller, std::uint64_t owner);
// TypeError "'{}' object is not initialized" (the class name).
PendingError unconstructed_error(const ClassSpec& spec);

template <class Record>
constexpr InstanceLayout instance_layout() {
    static_assert(std::is_nothrow_move_constructible_v<Record>);
    static_assert(
        !requires { Record::kThreadBound; } || ThreadBoundRecord<Record>,
        "a thread-bound record also declares kBindingType");
    return {sizeof(Instance<Record>), &dealloc_instance<Record>};
}

template <class Record>
Instance<Record>* instance_of(PyObject* object) noexcept {
    return reinterpret_cast<Instance<Record>*>(object);
}

// A new instance of `type` owning `record` (moved in).
template <class Record>
PyResult<Ref> new_instance(PyTypeObject* type, Record&& record) {
    auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
    if (alloc == nullptr) alloc = PyType_GenericAlloc;
    PyObject* object = alloc(type, 0);
    if (object == nullptr) return PendingError::fetch();  // the record is released by its owner
    Instance<Record>* instance = instance_of<Record>(object);
    new (&instance->record) Record(std::move(record));
    if constexpr (ThreadBoundRecord<Record>) {
        new (&instance->borrow_count) std::atomic<std::uint64_t>(0);
        instance->owner_thread = current_thread_id();
    }
    instance->constructed = true;
    return Ref::steal(object);
}

// The same, for an instance of the class itself (functions returning records).
template <class Record>
PyResult<Ref> new_instance(const ClassSpec& spec, Record&& record) {
    return new_instance<Record>(class_type_object(spec), std::move(record));
}

// A receiver: a reference to an instance through which the body reads the
// record in place; for a thread-bound class, also a shared borrow of it.
template <class Record>
class Receiver {
public:
    Receiver() noexcept = default;  // none yet (a parameter before its conversion)
    Receiver(Ref object) noexcept : object_(std::move(object)) {}
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            release();
            object_ = std::move(other.object_);
        }
        return *this;
    }
    ~Receiver() { release(); }

    const Record& operator*() const noexcept { return instance()->record; }
    const Record* operator->() const noexcept { return &instance()->record; }
    PyObject* object() const noexcept { return object_.get(); }

private:
    Instance<Record>* instance() const noexcept { return instance_of<Record>(object_.get()); }
    // release_receiver
    void release() noexcept {
        if (!object_) return;
        if constexpr (ThreadBoundRecord<Record>) instance()->borrow_count.fetch_sub(1);
        object_ = Ref();
    }
    Ref object_;
};

template <class Record>
PyResult<Receiver<Record>> borrow_receiver(const ClassSpec& spec, PyObject* object) {
    PyTypeObject* type = class_type_object(spec);
    if (Py_TYPE(object) != type && !PyType_IsSubtype(Py_TYPE(object), type))
        return conversion_error(object, spec.python_name);
    Instance<Record>* instance = instance_of<Record>(object);
    if (!instance->constructed) return unconstructed_error(spec);
    if constexpr (ThreadBoundRecord<Record>) {
        const std::uint64_t caller = current_thread_id();
        if (caller != instance->owner_thread) unsendable_use_fault(spec.binding_type, caller, instance->owner_thread);
        std::uint64_t count = instance->borrow_count.load();
        do {
            if (count == std::numeric_limits<std::uint64_t>::max())
                brimsel_core::fault(std::string(spec.binding_type) + " is already borrowed exclusively");
        } while (!instance->borrow_count.compare_exchange_weak(count, count + 1));
    }
    return Receiver<Record>(Ref::borrow(object));
}

template <class Record>
void dealloc_instance(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    Instance<Record>* instance = instance_of<Record>(self);
    if (instance->constructed) {
        try {
            if constexpr (ThreadBoundRecord<Record>) {
                if (current_thread_id() != instance->owner_thread) report_unsendable_drop(Record::kBindingType);
            }
            instance->record.~Record();
        } catch (const brimsel_core::InternalFault& fault) {
            std::string message = fault.message();
            report_unraisable_fault(&message, &fault.where());
        } catch (...) {
            report_unraisable_fault(nullptr, nullptr);
        }
    }
    auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_slot(self);
    Py_DECREF(type);  // the reference every heap-type instance holds on its type
}

}  // namespace _tolvane_py::binding
