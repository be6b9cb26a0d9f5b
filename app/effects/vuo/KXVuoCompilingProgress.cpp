#include "app/effects/vuo/KXVuoCompilingProgress.h"

#include <algorithm>

#include "platform/foundation/Dispatch.h"

Hook<bool()> KXVuoCompilingProgress::fullscreenHidesModal("KXVuoCompilingProgress::fullscreenHidesModal", false);

namespace {
std::string labelFor(int remaining) { return "Compiling Vuo Assets (" + std::to_string(remaining) + " remaining)"; }
}  // namespace

const Ref<KXVuoCompilingProgress>& KXVuoCompilingProgress::shared() {
    static const Ref<KXVuoCompilingProgress> instance = makeObject<KXVuoCompilingProgress>();
    return instance;
}

void KXVuoCompilingProgress::onMain(std::function<void()> fn) {
    Ref<KXVuoCompilingProgress> self = selfRef<KXVuoCompilingProgress>();
    dispatch::asyncMainOrNow([self, fn = std::move(fn)] {
        std::lock_guard lock(self->panelLock_);
        fn();
    });
}

void KXVuoCompilingProgress::show() {
    if (fullscreenHidesModal()) return;
    int n = 0;
    {
        std::lock_guard lock(lock_);
        n = showCount_++;
        if (n < 0 || winShouldBeVisible_) return;
        winShouldBeVisible_ = true;
    }
    // Centred on the first screen by the window system when it comes up.
    onMain([this, n] {
        onScreen_ = true;
        ++timesShown_;
        label_ = labelFor(n + 1);
        spinning_ = true;
    });
}

void KXVuoCompilingProgress::hide() {
    int remaining = 0;
    bool visible = false;
    {
        std::lock_guard lock(lock_);
        showCount_ = std::max(showCount_ - 1, 0);
        remaining = showCount_;
        visible = winShouldBeVisible_;
    }
    if (remaining > 0) {
        onMain([this, remaining] { label_ = labelFor(remaining); });
        return;
    }
    if (!visible) return;
    Ref<KXVuoCompilingProgress> self = selfRef<KXVuoCompilingProgress>();
    dispatch::after(kHideDelay, dispatch::main(), [self] { self->_delayedHide(); });
}

void KXVuoCompilingProgress::_delayedHide() {
    {
        std::lock_guard lock(lock_);
        if (showCount_ > 0 || !winShouldBeVisible_) return;
        winShouldBeVisible_ = false;
    }
    onMain([this] {
        spinning_ = false;
        onScreen_ = false;
    });
}

int KXVuoCompilingProgress::showCount() const {
    std::lock_guard lock(lock_);
    return showCount_;
}

bool KXVuoCompilingProgress::winShouldBeVisible() const {
    std::lock_guard lock(lock_);
    return winShouldBeVisible_;
}

bool KXVuoCompilingProgress::panelOnScreen() const {
    std::lock_guard lock(panelLock_);
    return onScreen_;
}

bool KXVuoCompilingProgress::spinning() const {
    std::lock_guard lock(panelLock_);
    return spinning_;
}

std::string KXVuoCompilingProgress::statusLabel() const {
    std::lock_guard lock(panelLock_);
    return label_;
}

int KXVuoCompilingProgress::timesShown() const {
    std::lock_guard lock(panelLock_);
    return timesShown_;
}
