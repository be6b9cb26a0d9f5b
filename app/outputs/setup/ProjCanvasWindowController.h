#pragma once
// Tab 0 of the output setup: one movable, resizable output window of the canvas. Its list
// holds a single display entry bound to no screen, holding a single window. The frame is
// stored whenever the user moves or resizes the window; the sizing mode at termination.

#include "app/outputs/setup/ProjCanvasController.h"

class ProjCanvasWindowController : public ProjCanvasController {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kOutputWinFrameKey = "outputWinFrame";
    static constexpr const char* kSizingModeKey = "ProjWindowSizingMode";

    static Ref<ProjCanvasWindowController> make();

    void recalculate() override;
    void applicationWillTerminateNotification() override;
    void matrixUsed(const Ref<ButtonMatrix>& matrix);
    void screensChangedNotification();
    // The moved window model (the canvas's copy) as the notification's object.
    void userResizedCanvasWindowNotification(const Ref<Object>& object);

    int64_t sizingMode() const { return sizingMode_.load(); }
    void setSizingMode(int64_t mode) { sizingMode_.store(mode); }
    const Ref<ButtonMatrix>& sizeModeMatrix() const { return sizeModeMatrix_; }
    // The tab's window (the first window of its entry).
    Ref<CanvasWindowPtr> window() const;

    void prepareToBeDeleted() override;

protected:
    ProjCanvasWindowController();

private:
    Ref<ButtonMatrix> sizeModeMatrix_;
    std::atomic<int64_t> sizingMode_{0};
    NotificationToken screensToken_, resizedToken_;
};
