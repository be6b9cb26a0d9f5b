#pragma once
// Target/action: the function runs with the sender while the target (when one was given)
// is alive.

#include <functional>

#include "platform/foundation/Object.h"

namespace ui {
struct Action {
    WeakRef<Object> target;
    std::function<void(Object* sender)> fn;
    bool hasTarget = false;  // a target was given (an expired one stops the action)

    Action() = default;
    Action(std::function<void(Object*)> f) : fn(std::move(f)) {}
    Action(const Ref<Object>& t, std::function<void(Object*)> f)
        : target(t), fn(std::move(f)), hasTarget(t != nullptr) {}
    // Binds a member function of the target: Action::bind(self, &Panel::buttonClicked).
    template <class T, class S>
    static Action bind(const Ref<T>& t, void (T::*method)(S* sender)) {
        WeakRef<T> weak = t;
        return Action(std::static_pointer_cast<Object>(t), [weak, method](Object* sender) {
            if (Ref<T> strong = weak.lock()) ((*strong).*method)(dynamic_cast<S*>(sender));
        });
    }

    explicit operator bool() const { return bool(fn); }
    // Runs the action; false when there is none or its target is gone.
    bool perform(Object* sender) const {
        if (!fn) return false;
        Ref<Object> keep;
        if (hasTarget) {
            keep = target.lock();
            if (!keep) return false;
        }
        fn(sender);
        return true;
    }
};
}  // namespace ui
