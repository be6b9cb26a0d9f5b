#pragma once
// Owns the two inspector windows and the registry of every inspector. Two chains: the
// "inspector chain" stacks the inspectors that inspect something, the "workspace chain" the
// long-lived workspace panes. A 0.1 s timer on the main thread polls every registered
// inspector for a pending refresh, then resizes and lays out both chain views; the windows
// follow their chains' sizes within the visible part of their screen, title bar included,
// beyond which the chain scrolls in its window. The render hook passes each rendered frame on, at most 20 times
// a second, to the workspace panes that want it.

#include <atomic>
#include <mutex>
#include <vector>

#include "app/foundation/chains/ObjectChainManager.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"

namespace ui {
class View;
class Window;
}  // namespace ui
class FPSThrottler;
class InspectorObject;
class ObjectChainObjectView;
class KXNSScrollView;
class Timer;

class InspectorChainManager : public ObjectChainManager {
public:
    // The manager with its windows (from the interface that holds them); becomes the main instance.
    static Ref<InspectorChainManager> init();
    static Ref<InspectorChainManager> mainInstance();

    static void registerInspectorObject(const Ref<InspectorObject>& inspector);
    static std::vector<Ref<InspectorObject>> registeredInspectors();
    static bool quietlyAddInspectorToChain(const Ref<InspectorObject>& inspector);
    static bool quietlyAddInspectorToWorkspaceChain(const Ref<InspectorObject>& inspector);
    static void recalculateChainViews();
    static void resizeChainViews();
    // Resizes and lays out both chains at once (on the main thread; elsewhere it marks them for
    // the next tick): for panels inspected outside the tick, which would otherwise lie over
    // each other until it.
    static void layOutChainViewsNow();
    // Expands the pane, lays the chains out and scrolls the pane's window to show it from its top,
    // as much as the view holds, with the least scrolling. With a head (a strip above the pane in
    // the same document), the head stays in view above it while the pane's top and
    // `shownUnderHead` of it fit under the head.
    static void bringPaneIntoView(ObjectChainObjectView& pane, const ui::View* head = nullptr,
                                  double shownUnderHead = 0);
    // What a window opening or moving into place keeps clear of: the main window's menu bar and
    // the visible inspector windows other than `placed`, each with its title bar.
    static std::vector<gfx::Rect> framesToKeepClear(const ui::Window* placed);
    // Where `window` shows on its screen (the first screen when it is on none) clear of
    // framesToKeepClear, moved the least.
    static void moveIntoFreeArea(ui::Window& window);

    void setInspectorChainWindow(const Ref<ui::Window>& w) { inspectorChainWindow_ = w; }
    void setWorkspaceChainWindow(const Ref<ui::Window>& w) { workspaceChainWindow_ = w; }
    const Ref<ui::Window>& inspectorChainWindow() const { return inspectorChainWindow_; }
    const Ref<ui::Window>& workspaceChainWindow() const { return workspaceChainWindow_; }

    void awakeFromNib() override;
    // Starts the refresh timer and the render passes on the main thread (idempotent; waits when
    // called elsewhere).
    void start();
    bool started() const;
    void refreshTimerProc();
    void inspectorRenderCallback();
    void chainSizeChanged(const Ref<ObjectChain>& chain) override;
    // Stops the render hook for the rest of the run.
    void applicationWillTerminateNotification();

    Ref<ObjectChain> inspectorChain() const { return inspectorChain_; }
    Ref<ObjectChain> workspaceChain() const { return workspaceChain_; }
    bool needToRecalculateChains() const { return needToRecalculateChains_.load(); }
    void setNeedToRecalculateChains(bool f) { needToRecalculateChains_.store(f); }
    bool needToResizeChains() const { return needToResizeChains_.load(); }
    void setNeedToResizeChains(bool f) { needToResizeChains_.store(f); }
    bool inspectorChainWindowClosedAutomatically() const { return closedAutomatically_.load(); }
    void setInspectorChainWindowClosedAutomatically(bool f) { closedAutomatically_.store(f); }

    void prepareToBeDeleted() override;

protected:
    InspectorChainManager();
    friend struct ::ObjectFactory;

private:
    Ref<ui::Window> inspectorChainWindow_, workspaceChainWindow_;
    Ref<ObjectChain> inspectorChain_, workspaceChain_;
    // Each window's chain view scrolls in one of these, which fills the window.
    Ref<KXNSScrollView> inspectorScroll_, workspaceScroll_;
    mutable std::mutex timerLock_;
    Ref<Timer> refreshTimer_;
    std::atomic<bool> needToRecalculateChains_{true};
    std::atomic<bool> needToResizeChains_{true};
    std::atomic<bool> closedAutomatically_{true};
    std::atomic<bool> finishedWakingUp_{false};
    Ref<FPSThrottler> throttler_;  // paces the render hook: 20 a second
};
