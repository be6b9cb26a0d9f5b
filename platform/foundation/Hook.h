#pragma once
// A seam: a function that a lower layer calls and a higher layer installs. Until one is
// installed a call answers the neutral value given at construction (a void hook does nothing).
// Installing and calling are safe on any thread; a call runs a copy of the installed function
// outside the lock, so the function may itself install or reset the hook.
//
// Every hook has a name and is listed, with its owner and its installer, in app/Seams.h.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/foundation/LockedValue.h"

namespace hooks {
// The names of every hook constructed so far, in construction order.
std::vector<std::string> names();
// Records a hook's name (called by the constructor).
void record(const char* name);
// Whether the live hook of that name has a function installed; false for no such hook. Lets
// the application's tests check each seam it installs.
bool isInstalled(const std::string& name);
void track(const char* name, const void* hook, std::function<bool()> installed);
void untrack(const void* hook);
}  // namespace hooks

template <class F>
class Hook;

template <class R, class... Args>
class Hook<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

private:
    struct Empty {};
    using Neutral = std::conditional_t<std::is_void_v<R>, Empty, R>;

public:
    explicit Hook(const char* name) requires std::is_void_v<R> || std::is_default_constructible_v<R> : name_(name) {
        hooks::record(name);
        hooks::track(name, this, [this] { return installed(); });
    }
    Hook(const char* name, Neutral neutral) requires(!std::is_void_v<R>) : name_(name), neutral_(std::move(neutral)) {
        hooks::record(name);
        hooks::track(name, this, [this] { return installed(); });
    }
    ~Hook() { hooks::untrack(this); }
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    void install(Function fn) { fn_.set(std::move(fn)); }
    void reset() { fn_.set(nullptr); }
    bool installed() const { return bool(fn_.get()); }
    const char* name() const { return name_; }

    R operator()(Args... args) const {
        Function fn = fn_.get();
        if constexpr (std::is_void_v<R>) {
            if (fn) fn(std::forward<Args>(args)...);
        } else {
            return fn ? fn(std::forward<Args>(args)...) : neutral_;
        }
    }

private:
    const char* name_;
    [[no_unique_address]] Neutral neutral_{};
    LockedValue<Function> fn_;
};
