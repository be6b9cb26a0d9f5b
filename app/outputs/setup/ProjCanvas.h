#pragma once
// The output setup: three tabs (0 windowed, 1 full-screen, 2 advanced), each with a
// controller holding its display entries. The selected tab is the output mode; every change
// brings the display lists in step with the screens, lets the tabs recalculate and has the
// selected tab hand copies of its displays to the canvas. Also holds the tab to select at
// launch, the skip-canvas-render flag and the mostly-on-screen test. Main thread.

#include <atomic>
#include <functional>
#include <vector>

#include "app/outputs/setup/ProjCanvasAdvancedController.h"
#include "app/outputs/setup/ProjCanvasFullscreenController.h"
#include "app/outputs/setup/ProjCanvasWindowController.h"
#include "platform/gl/Screens.h"

namespace ui {
class Window;
}

class ProjCanvas : public Object {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kSelectedFullscreenTabKey = "selectedFullscreenTab";
    static constexpr const char* kSkipCanvasRenderKey = "skipCanvasRender";
    static constexpr const char* kSkipCanvasRenderFlagChanged = "SkipCanvasRenderFlagChanged";
    static constexpr const char* kUserResizedCanvasWindowNotification = "UserResizedCanvasWindowNotification";
    enum Tab { kWindowedTab = 0, kFullscreenTab = 1, kAdvancedTab = 2 };

    // Reads the skip flag from the user defaults (once; mainInstance calls it).
    static void initialize();
    // The singleton, made on the first call (which also rebuilds and pushes for tab 0).
    static Ref<ProjCanvas> mainInstance();
    // The singleton when it exists; never makes it.
    static Ref<ProjCanvas> existingInstance();
    // An output setup of its own (tests); mainInstance makes the shared one.
    static Ref<ProjCanvas> make();
    // Lets the shared output setup go (the application's teardown): the next mainInstance reads
    // the stored launch tab and window frame again, as a new process does.
    static void tearDown();

    // The system's screens in its order (the first has the menu bar). Tests replace the source;
    // an empty function restores the window system's list.
    static std::vector<gl::ScreenInfo> screens();
    static void setScreenSource(std::function<std::vector<gl::ScreenInfo>()> source);
    // True when at least a tenth of r lies on one screen (never for an empty r).
    static bool isRectMostlyOnscreen(const gfx::Rect& r);

    static bool skipCanvasRenderFlag();
    static void setSkipCanvasRenderFlag(bool flag);
    static void forceDisplayRefresh();

    void newProject();
    void openWindow();
    void closeWindow();
    // The tab view's selection; runs tabViewUsed. Choosing the windowed tab opens its output
    // window; until then (a launch with no stored launch tab) the windowed tab drives the
    // render without one.
    void selectTabViewItemAtIndex(int index);
    bool showsWindowedOutput() const { return windowedOutputChosen_.load(); }
    int selectedTabViewIndex() const { return selectedTab_.load(); }
    void tabViewUsed();
    void updateDisplayArrays();
    void updateCountOfArrayOfDisplayPtrs(const Ref<MutLockArray<CanvasDisplayPtr>>& list);
    // Refreshes the output-setup window's controls, table and maps (when it has a window).
    void updateDisplayView();
    // What updateDisplayView runs; the interface installs it.
    void setInterfaceRefresh(std::function<void()> refresh) { interfaceRefresh_ = std::move(refresh); }
    void fullscreenToggle();
    // From the full-screen or the advanced tab back to the tab chosen before them.
    void exitFullscreen();
    void restoreFullscreenState();
    // A use-on-launch box was clicked with this state.
    void useOnLaunchButtonUsed(bool on);
    void _updateLaunchButtons();
    // The use-on-launch boxes of tabs 0, 1 and 2.
    bool useOnLaunch(int tab) const { return tab >= 0 && tab < 3 && useOnLaunch_[tab].load(); }
    int lastNonFullscreenTabIndex() const { return lastNonFullscreenTabIndex_.load(); }
    // The output-setup window's level for the selected tab (1011 for tabs 1 and 2, else 3).
    int windowLevel() const { return windowLevel_.load(); }

    // The output-setup window (nullptr until the interface made one).
    Ref<ui::Window> window() const;
    void setWindow(const Ref<ui::Window>& window);
    bool windowIsVisible() const;

    const Ref<ProjCanvasWindowController>& windowController() const { return windowController_; }
    const Ref<ProjCanvasFullscreenController>& fullscreenController() const { return fullscreenController_; }
    const Ref<ProjCanvasAdvancedController>& advancedController() const { return advancedController_; }

    void prepareToBeDeleted() override;

protected:
    ProjCanvas() = default;

private:
    void init();
    // Selects a tab without choosing the windowed output window (toggles and launch defaults).
    void selectTab(int index);
    // Lets the window and its controls go (before the window system shuts down).
    void releaseInterface();
    // Moves the visible output-setup window off the output windows of the selected tab that are
    // not full screen (and off the main window's menu bar), the least it can.
    void moveWindowOffOutputs();

    Ref<ProjCanvasWindowController> windowController_;
    Ref<ProjCanvasFullscreenController> fullscreenController_;
    Ref<ProjCanvasAdvancedController> advancedController_;
    std::atomic<int> selectedTab_{0};
    std::atomic<int> lastNonFullscreenTabIndex_{0};
    std::atomic<int> windowLevel_{3};
    std::atomic<bool> windowedOutputChosen_{false};
    std::atomic<bool> useOnLaunch_[3]{};
    mutable std::mutex windowLock_;
    Ref<ui::Window> window_;
    std::function<void()> interfaceRefresh_;  // main thread
    std::vector<Ref<Object>> nibTopLevelObjects_;
    NotificationToken sizeToken_, terminateToken_;
};
