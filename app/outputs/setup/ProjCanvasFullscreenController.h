#pragma once
// Tab 1 of the output setup: whole displays as full-screen outputs. One toggle per display
// chooses which; the canvas is fitted with one sizing mode into the bounding box of all
// full-screen displays, and each gets one window covering it that shows its part of the
// fitted canvas. The toggles are stored by position in the list sorted by screen number.

#include "app/outputs/setup/ProjCanvasController.h"

class ProjCanvasFullscreenController : public ProjCanvasController {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kFlagsKey = "ProjFullscreenFullscreenFlags";
    static constexpr const char* kSizingModeKey = "ProjFullscreenSizingMode";

    static Ref<ProjCanvasFullscreenController> make();

    void recalculate() override;
    void applicationWillTerminateNotification() override;
    void matrixUsed(const Ref<ButtonMatrix>& matrix);
    void updateFullscreenMatrix();
    void _pushToPrefs();

    int64_t sizingMode() const { return sizingMode_.load(); }
    void setSizingMode(int64_t mode) { sizingMode_.store(mode); }
    const Ref<ButtonMatrix>& fullscreenMatrix() const { return fullscreenMatrix_; }
    const Ref<ButtonMatrix>& sizeModeMatrix() const { return sizeModeMatrix_; }
    // The canvas fitted into the union of the full-screen displays (Fit of the recalculation).
    gfx::Rect fittedCanvasRect() const;

protected:
    ProjCanvasFullscreenController();

private:
    Ref<ButtonMatrix> fullscreenMatrix_;
    Ref<ButtonMatrix> sizeModeMatrix_;
    std::atomic<int64_t> sizingMode_{0};
};
