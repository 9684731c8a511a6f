#pragma once
// Python classes over the module's own records. A class is one constant
// ClassSpec: its name, docstring, member tables and instance layout. Its heap
// type is made once per process by PyType_FromSpec (kept in the TypeCell);
// instances hold the record inline after the object header.
//
// Records are immutable once wrapped, except that a record type declaring
// `static constexpr bool kThreadBound = true;` (and its full path as
// `static constexpr const char* kBindingType`) is bound to the thread that
// created the instance: use from another thread is an internal fault, release
// on another thread leaks the record rather than touching it there.

#include <atomic>
#include <concepts>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "binding/args.hpp"
#include "binding/call.hpp"
#include "binding/convert.hpp"
#include <brimsel_core/fault.hpp>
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
    Record record;
};

template <class Record>
    requires ThreadBoundRecord<Record>
struct Instance<Record> {
    PyObject header;
    Record record;
    // Shared borrows in progress; all ones would mark an exclusive borrow.
    std::atomic<std::uint64_t> borrow_count;
    std::uint64_t owner_thread;
};

using GetterBody = PyResult<Ref> (*)(PyObject* self);

struct MethodEntry {
    const char* name;
    PyCFunction entry;
    int flags;
    const char* doc;
};

struct GetterEntry {
    const char* name;
    GetterBody body;
    const char* doc;
};

// Process-wide state of one class; filled once, never emptied.
struct TypeCell {
    PyTypeObject* type = nullptr;
    const std::string* doc = nullptr;
    bool complete = false;
};

struct InstanceLayout {
    std::size_t basic_size;
    destructor dealloc;
};

struct ClassSpec {
    const char* python_name;
    const char* binding_type;    // full path of the record type, for messages
    const char* doc;
    const char* text_signature;  // the constructor's "(...)", or null
    std::span<const MethodEntry> methods;
    std::span<const GetterEntry> getters;
    newfunc constructor;  // null: calling the class is refused
    reprfunc repr;        // null: the interpreter's default representation
    InstanceLayout layout;
    TypeCell* cell;
};

// ---- type objects ----------------------------------------------------------

// The class's type object, made on first request. Never fails: a failure is
// printed and becomes the internal fault "failed to create type object for {}".
PyTypeObject* class_type_object(const ClassSpec& spec);
PyResult<const std::string*> class_docstring(const ClassSpec& spec);
// Adds the class to `module` under its name (and to `__all__`). A type object
// that cannot be made gives RuntimeError "An error occurred while initializing class {}".
Status register_class(PyObject* module, const ClassSpec& spec);

PyObject* no_constructor_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept;

// ---- instances -------------------------------------------------------------

template <class Record>
void dealloc_instance(PyObject* self) noexcept;

void report_unraisable_fault(const std::string* message, const std::source_location* where) noexcept;
void report_unsendable_drop(const char* binding_type) noexcept;
[[noreturn]] void unsendable_use_fault(const char* binding_type, std::uint64_t caller, std::uint64_t owner);

template <class Record>
constexpr InstanceLayout instance_layout() {
    static_assert(std::is_nothrow_move_constructible_v<Record>);
    static_assert(!requires { Record::kThreadBound; } || ThreadBoundRecord<Record>,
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
    Receiver(Ref object) noexcept : object_(std::move(object)) {}
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&&) = delete;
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
    if constexpr (ThreadBoundRecord<Record>) {
        Instance<Record>* instance = instance_of<Record>(object);
        const std::uint64_t caller = current_thread_id();
        if (caller != instance->owner_thread)
            unsendable_use_fault(spec.binding_type, caller, instance->owner_thread);
        std::uint64_t count = instance->borrow_count.load();
        do {
            if (count == std::numeric_limits<std::uint64_t>::max())
                brimsel_core::fault(std::string(spec.binding_type) + " is already borrowed exclusively");
        } while (!instance->borrow_count.compare_exchange_weak(count, count + 1));
    }
    return Receiver<Record>(Ref::borrow(object));
}

// A parameter declared as an instance of a class (for example `loss: Loss`).
template <class Record>
PyResult<Receiver<Record>> instance_arg(const Args& args, std::size_t index, const ClassSpec& spec) {
    return args.named(index, borrow_receiver<Record>(spec, args.object(index)));
}

template <class Record>
void dealloc_instance(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    try {
        Instance<Record>* instance = instance_of<Record>(self);
        bool release = true;
        if constexpr (ThreadBoundRecord<Record>) {
            if (current_thread_id() != instance->owner_thread) {
                report_unsendable_drop(Record::kBindingType);
                release = false;  // the record's storage stays allocated
            }
        }
        if (release) instance->record.~Record();
    } catch (const brimsel_core::InternalFault& fault) {
        std::string message = fault.message();
        report_unraisable_fault(&message, &fault.where());
    } catch (...) {
        report_unraisable_fault(nullptr, nullptr);
    }
    auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
    free_slot(self);
    Py_DECREF(type);  // the reference every heap-type instance holds on its type
}

// ---- member entries ----------------------------------------------------------
// Each checks the receiver (after matching the arguments to the parameters,
// before converting any) and hands the record to the body.

template <class Record, const ClassSpec& Spec, PyResult<Ref> (*Body)(const Record&)>
PyResult<Ref> receiver_body(PyObject* self) {
    PY_TRY(Receiver<Record> receiver, borrow_receiver<Record>(Spec, self));
    return Body(*receiver);
}

template <class Record, const ClassSpec& Spec, const ArgSpec& Params,
          PyResult<Ref> (*Body)(const Record&, const Args&)>
PyResult<Ref> method_body(PyObject* self, PyObject* args, PyObject* kwargs) {
    PY_TRY(Args parsed, parse_args(Params, args, kwargs));
    PY_TRY(Receiver<Record> receiver, borrow_receiver<Record>(Spec, self));
    return Body(*receiver, parsed);
}

template <class Record, const ClassSpec& Spec, const ArgSpec& Params,
          PyResult<Ref> (*Body)(const Record&, const Args&)>
MethodEntry method(const char* name, const char* doc) {
    return {name,
            reinterpret_cast<PyCFunction>(
                reinterpret_cast<void (*)()>(&varargs_entry<&method_body<Record, Spec, Params, Body>>)),
            METH_VARARGS | METH_KEYWORDS, doc};
}

template <class Record, const ClassSpec& Spec, PyResult<Ref> (*Body)(const Record&)>
MethodEntry method_noargs(const char* name, const char* doc) {
    return {name, &noargs_entry<&receiver_body<Record, Spec, Body>>, METH_NOARGS, doc};
}

template <class Record, const ClassSpec& Spec, PyResult<Ref> (*Body)(const Record&)>
GetterEntry getter(const char* name, const char* doc) {
    return {name, &receiver_body<Record, Spec, Body>, doc};
}

template <class Record, const ClassSpec& Spec, PyResult<Ref> (*Body)(const Record&)>
constexpr reprfunc repr() {
    return &repr_entry<&receiver_body<Record, Spec, Body>>;
}

}  // namespace _tolvane_py::binding
