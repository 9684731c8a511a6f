/*
 * Defines the per-thread entry depth and the check that faults when interpreter state is touched
 * outside run_entry.
 */
#include "binding/call.hpp"

#include <brimsel_core/fault.hpp>

namespace _tolvane_py::binding {

// thread_local gives each thread its own count, and nested entries raise it further.
thread_local int LockMark::depth_ = 0;

void require_lock_mark() {
    if (!LockMark::held()) brimsel_core::fault("interpreter state touched outside a module entry");
}

}  // namespace _tolvane_py::binding
