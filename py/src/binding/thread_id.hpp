#pragma once
// Process-unique thread identifiers. A thread receives one the first time it
// asks and keeps it; the counter never goes back, so an identifier is never
// given to a second thread even after its first owner has ended (unlike OS
// thread ids, which are recycled).

#include <cstdint>

namespace _tolvane_py::binding {

std::uint64_t current_thread_id() noexcept;

}  // namespace _tolvane_py::binding
