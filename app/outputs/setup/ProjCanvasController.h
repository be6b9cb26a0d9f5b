#pragma once
// The base of the output-setup tabs: the tab's list of display entries, the flags that say it
// must recalculate or read its stored settings, and the push of copies of its displays to the
// canvas, with the warning when a full-screen output is about to cover the main screen (the
// push puts a window on it).

#include <atomic>
#include <optional>
#include <utility>

#include "app/render/services/CanvasDisplayPtr.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/NotificationCenter.h"

class ButtonMatrix;
class ProjCanvas;

class ProjCanvasController : public Object {
public:
    static constexpr const char* kFullscreenAlertStringKey = "fullscreenAlertString";

    virtual void recalculate();
    virtual void applicationWillTerminateNotification();
    // Hands the canvas copies of the tab's displays; without windows the copies keep driving
    // the render but open no output window.
    void pushDisplaysToCanvas(bool withWindows = true);

    const Ref<MutLockArray<CanvasDisplayPtr>>& displayArray() const { return displayArray_; }
    bool needsRecalc() const { return needsRecalc_.load(); }
    void setNeedsRecalc(bool flag) { needsRecalc_.store(flag); }
    bool needsToLoadDefaults() const { return needsToLoadDefaults_.load(); }
    void setProjCanvas(const Ref<ProjCanvas>& projCanvas) { projCanvas_ = projCanvas; }
    Ref<ProjCanvas> projCanvas() const { return projCanvas_.lock(); }

    // The 2 x 2 sizing matrix of the windowed and full-screen tabs: row 0 stretch, copy;
    // row 1 fit, fill.
    static int64_t sizingModeForCell(int row, int column);
    static std::optional<std::pair<int, int>> cellForSizingMode(int64_t mode);
    static int64_t sizingModeOfMatrix(const ButtonMatrix& matrix);
    // The canvas rectangle: origin (0, 0) with the canvas's current size.
    static gfx::Rect canvasRect();

    void prepareToBeDeleted() override;

protected:
    ProjCanvasController();
    // Registers for the will-terminate notification (the factories call it).
    void observeTermination();

    Ref<MutLockArray<CanvasDisplayPtr>> displayArray_;
    std::atomic<bool> needsRecalc_{true};
    std::atomic<bool> needsToLoadDefaults_{true};
    WeakRef<ProjCanvas> projCanvas_;  // the output setup owns its tabs
    NotificationToken terminateToken_;
};
