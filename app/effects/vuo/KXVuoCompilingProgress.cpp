/*
 * Counts running compiles from any thread and turns the count into the state of one panel on the
 * main thread. lock_ guards the count and the decision whether the panel should be up, panelLock_
 * the state the panel shows. show and hide decide under the first lock, release it and pass a
 * change to onMain, which applies it under the second and then lets showPanelState copy it to the
 * window. The panel goes away through a delayed check, so compiles in quick succession share one
 * appearance.
 */
#include "app/effects/vuo/KXVuoCompilingProgress.h"

#include <algorithm>

#include "app/effects/vuo/CompileProgressIndicator.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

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
        {
            // Released before showPanelState, which locks the same mutex itself and would deadlock
            // if it were still held here.
            std::lock_guard lock(self->panelLock_);
            fn();
        }
        self->showPanelState();
    });
}

void KXVuoCompilingProgress::setOutlets(const Ref<ui::Window>& panel, const Ref<ui::View>& progressIndicator,
                                        const Ref<ui::TextField>& statusLabel) {
    panel_ = panel;
    progressIndicator_ = progressIndicator;
    statusField_ = statusLabel;
}

void KXVuoCompilingProgress::showPanelState() {
    bool onScreen = false, spinning = false;
    std::string label;
    {
        std::lock_guard lock(panelLock_);
        onScreen = onScreen_;
        spinning = spinning_;
        label = label_;
    }
    // Runs until a panel exists: this object is passed as the owner, and the interface's builder
    // hands the window back through setOutlets, which sets panel_.
    if (!panel_ && onScreen && ui::Application::exists()) {
        auto& registry = ui::InterfaceRegistry::shared();
        if (registry.hasInterface("KXVuoCompilingProgress"))
            if (auto objects = registry.loadInterface("KXVuoCompilingProgress", selfRef<Object>()))
                nibTopLevelObjects_ = *objects;
    }
    if (!panel_) return;
    if (statusField_) statusField_->setStringValue(label);
    if (auto* spinner = dynamic_cast<CompileProgressIndicator*>(progressIndicator_.get()))
        spinner->setAnimating(spinning);
    if (!onScreen) {
        panel_->orderOut();
        return;
    }
    // A panel already up only gets its new label and is not centred again, so it stays where the
    // user has moved it.
    if (panel_->isVisible()) return;
    const std::vector<Ref<ui::Screen>> screens = ui::Screen::screens();
    if (!screens.empty()) {
        const gfx::Rect screen = screens.front()->frame(), frame = panel_->frame();
        panel_->setFrame({screen.origin.x + (screen.width() - frame.width()) / 2,
                          screen.origin.y + (screen.height() - frame.height()) / 2, frame.width(), frame.height()});
    }
    panel_->makeKeyAndOrderFront();
}

void KXVuoCompilingProgress::show() {
    if (fullscreenHidesModal()) return;
    int n = 0;
    {
        std::lock_guard lock(lock_);
        // n is the count before this call, so the first show passes 0 on and the label says 1. A
        // show while the panel is wanted only raises the count, which also stops a pending
        // _delayedHide.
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
        // show counts nothing while a full-screen output hides modal windows, but the matching
        // hide still arrives here; the clamp keeps the count from going below 0.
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
        // Checked again after the delay: a count above 0 means another compile has started, and a
        // cleared flag means an earlier delayed hide has already taken the panel down.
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
