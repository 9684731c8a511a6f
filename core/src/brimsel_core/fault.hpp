#pragma once
// Internal faults: violated invariants of the library itself. They are not
// statistical failures (those are RobustError values); they end the current
// call and are turned into the binding layer's internal-fault exception.

#include <exception>
#include <source_location>
#include <string>

namespace brimsel_core {

class InternalFault : public std::exception {
public:
    InternalFault(std::string message, std::source_location where);
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }
    const std::source_location& where() const noexcept { return where_; }

private:
    std::string message_;
    std::source_location where_;
};

[[noreturn]] void fault(std::string message, std::source_location where = std::source_location::current());

}  // namespace brimsel_core
