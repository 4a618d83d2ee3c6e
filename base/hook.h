// One slot of a hook table: the function a higher layer installs for a lower one to call. A
// slot is empty until its owner installs it; the caller tests it first and does without
// when it is empty. Testing an empty slot tells the program's reporter, which in a debug
// build names every empty slot the program reaches that is not known to wait for a part of
// the program still to be built.
#pragma once

#include <cstddef>
#include <type_traits>

// Receives the address of an empty slot that was tested; null: nobody listens.
using hook_empty_reporter = void (*)(const void* slot);
void hook_set_empty_reporter(hook_empty_reporter reporter);
void hook_reached_empty(const void* slot);

template <class Signature>
class hook;

template <class R, class... A>
class hook<R(A...)> {
public:
    using function = R (*)(A...);

    constexpr hook() = default;
    constexpr hook(std::nullptr_t) {}
    constexpr hook(function f) : fn_(f) {}
    // A lambda without captures, or any other callable that turns into the function.
    template <class F>
        requires(std::is_invocable_r_v<R, F, A...> && std::is_convertible_v<F, function>)
    constexpr hook(F f) : fn_(static_cast<function>(f))
    {
    }

    explicit operator bool() const
    {
        if (fn_)
            return true;
        hook_reached_empty(this);
        return false;
    }
    R operator()(A... args) const { return fn_(static_cast<A&&>(args)...); }
    // The installed function, without telling the reporter.
    function get() const { return fn_; }
    friend bool operator==(const hook& h, std::nullptr_t) { return h.fn_ == nullptr; }

private:
    function fn_ = nullptr;
};
