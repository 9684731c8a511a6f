/*
 * Builds InternalFault values and throws them; fault takes the caller's location through its
 * default argument and never returns.
 */
#include <brimsel_core/fault.hpp>

#include <utility>

namespace brimsel_core {

InternalFault::InternalFault(std::string message, std::source_location where)
    : message_(std::move(message)), where_(where) {}

void fault(std::string message, std::source_location where) { throw InternalFault(std::move(message), where); }

}  // namespace brimsel_core
