#pragma once
// The shared panel shown while library scans compile Vuo compositions one after another: each
// compile is wrapped in showProgress and hideProgress. The panel counts the compiles shown and
// not yet hidden, comes up with the first, keeps its label on the number remaining, and goes
// away 0.25 s after the last hide unless another show came in between. With a full-screen
// output that hides modal windows nothing is shown and nothing counted.
//
// The panel's state (on screen, label, spinning) is changed on the main thread only, queued
// from other threads and at once on the main thread; the calling thread never runs a run loop.
// With a window system the state is shown in a floating panel (the interface
// "KXVuoCompilingProgress"), centred on the first screen when it comes up.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Hook.h"
#include "platform/foundation/Object.h"

namespace ui {
class TextField;
class View;
class Window;
}  // namespace ui

class KXVuoCompilingProgress : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr double kHideDelay = 0.25;
    // Whether a full-screen output would hide a modal window.
    static Hook<bool()> fullscreenHidesModal;
    static const Ref<KXVuoCompilingProgress>& shared();
    static void showProgress() { shared()->show(); }
    static void hideProgress() { shared()->hide(); }

    void show();
    void hide();

    int showCount() const;
    bool winShouldBeVisible() const;
    // The panel as the main thread last set it.
    bool panelOnScreen() const;
    bool spinning() const;
    std::string statusLabel() const;
    // How often the panel was brought on screen.
    int timesShown() const;

    // The panel's window (main thread); nullptr until first shown with a window system.
    Ref<ui::Window> panel() const { return panel_; }
    Ref<ui::TextField> statusField() const { return statusField_; }
    // The interface's outlets.
    void setOutlets(const Ref<ui::Window>& panel, const Ref<ui::View>& progressIndicator,
                    const Ref<ui::TextField>& statusLabel);

protected:
    KXVuoCompilingProgress() = default;

private:
    void _delayedHide();
    void onMain(std::function<void()> fn);
    void showPanelState();  // main thread, panelLock_ not held

    mutable std::mutex lock_;
    int showCount_ = 0;
    bool winShouldBeVisible_ = false;
    mutable std::mutex panelLock_;  // the panel's state, written on the main thread
    bool onScreen_ = false, spinning_ = false;
    std::string label_;
    int timesShown_ = 0;
    // Main thread only.
    std::vector<Ref<Object>> nibTopLevelObjects_;
    Ref<ui::Window> panel_;
    Ref<ui::View> progressIndicator_;
    Ref<ui::TextField> statusField_;
};
