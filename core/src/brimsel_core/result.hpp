/*
 * Holds either a value of T or the RobustError that prevented it, in a variant whose index tells
 * which. Accessors check that state and call fault on misuse. BRIMSEL_TRY unwraps a Result and
 * returns any error from the enclosing function.
 */
#pragma once
// Result<T>: a value or the RobustError that prevented it.

#include <utility>
#include <variant>

#include <brimsel_core/error.hpp>
#include <brimsel_core/fault.hpp>

namespace brimsel_core {

template <class T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function returning Result<T> can simply return a T or a
    // RobustError, as the rho create functions do.
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(RobustError error) : state_(std::in_place_index<1>, error) {}

    bool ok() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { return checked(); }
    // The const overload reuses checked() by casting away const, and checked() only reads the
    // state.
    const T& value() const& { return const_cast<Result*>(this)->checked(); }
    // On an rvalue Result the value is moved out, which is how BRIMSEL_TRY binds it.
    T&& value() && { return std::move(checked()); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const RobustError& error() const {
        if (ok()) fault("Result::error() called on a value");
        return std::get<1>(state_);
    }

private:
    T& checked() {
        // The fault message carries the stored error's message.
        if (!ok()) fault("Result::value() called on an error: " + std::get<1>(state_).message());
        return std::get<0>(state_);
    }

    std::variant<T, RobustError> state_;
};

}  // namespace brimsel_core

// Evaluates a Result-returning expression; on error returns that error from the
// enclosing function, else binds the value to `target`.
#define BRIMSEL_CONCAT_INNER(a, b) a##b
// This extra level lets __LINE__ expand before ## pastes it.
#define BRIMSEL_CONCAT(a, b) BRIMSEL_CONCAT_INNER(a, b)
// The temporary is named by __LINE__, so uses on separate lines of one scope get distinct names.
#define BRIMSEL_TRY(target, expr)                                                                            \
    auto BRIMSEL_CONCAT(brimsel_try_, __LINE__) = (expr);                                                    \
    if (!BRIMSEL_CONCAT(brimsel_try_, __LINE__).ok()) return BRIMSEL_CONCAT(brimsel_try_, __LINE__).error(); \
    target = std::move(BRIMSEL_CONCAT(brimsel_try_, __LINE__)).value()
