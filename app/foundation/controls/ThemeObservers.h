#pragma once
// Observing the colour-theme notifications: the handler runs a method of the observer while it
// is alive (held weakly), on the posting thread.

#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace themeobservers {
template <class T>
NotificationToken observe(const std::string& name, const Ref<T>& observer, void (T::*method)()) {
    WeakRef<T> weak = observer;
    return NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, method](const Notification&) {
        if (Ref<T> self = weak.lock()) (self.get()->*method)();
    });
}

inline void stop(std::vector<NotificationToken>& tokens) {
    for (NotificationToken& t : tokens)
        if (t) NotificationCenter::defaultCenter().removeObserver(t);
    tokens.clear();
}
inline void stop(NotificationToken& token) {
    if (token) NotificationCenter::defaultCenter().removeObserver(token);
    token.reset();
}
}  // namespace themeobservers
