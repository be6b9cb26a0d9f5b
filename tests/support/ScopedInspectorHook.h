#pragma once
// Puts a test's hook into a process-wide inspector slot and gives the slot back its earlier
// hook at the end of the scope, also when an assertion leaves early, so a later test of the
// same program still finds the inspector the application installed.

#include <utility>

template <class Slot>
class ScopedInspectorHook {
public:
    template <class Hook>
    ScopedInspectorHook(Slot& slot, Hook&& hook) : slot_(slot), before_(slot.get()) {
        slot_.set(std::forward<Hook>(hook));
    }
    ~ScopedInspectorHook() { slot_.set(before_); }
    ScopedInspectorHook(const ScopedInspectorHook&) = delete;
    ScopedInspectorHook& operator=(const ScopedInspectorHook&) = delete;

private:
    Slot& slot_;
    decltype(std::declval<Slot&>().get()) before_;
};

template <class Slot, class Hook>
ScopedInspectorHook(Slot&, Hook&&) -> ScopedInspectorHook<Slot>;
