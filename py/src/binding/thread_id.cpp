/*
 * Gives each thread, on its first call, the next value of a shared counter starting at 1.
 */
#include "binding/thread_id.hpp"

#include <atomic>

namespace _tolvane_py::binding {

std::uint64_t current_thread_id() noexcept {
    static std::atomic<std::uint64_t> next{1};
    // Relaxed order is enough because only uniqueness matters.
    thread_local const std::uint64_t id = next.fetch_add(1, std::memory_order_relaxed);
    return id;
}

}  // namespace _tolvane_py::binding
