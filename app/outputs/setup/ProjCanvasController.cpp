/*
 * Holds what the output tabs share: the list of displays, the termination observer, the push to
 * the canvas and the arithmetic of the sizing matrix. A derived tab fills the list in its
 * recalculate, and pushDisplaysToCanvas then hands over copies of the entries. The base versions
 * of recalculate and the termination handler only log an error, so a tab has to override both. The
 * two cell helpers are inverses of each other for the modes 0 to 3.
 */
#include "app/outputs/setup/ProjCanvasController.h"

#include "app/outputs/setup/ButtonMatrix.h"
#include "app/render/canvas/CanvasControl.h"
#include "app/render/services/RenderContext.h"
#include "platform/basics/KXAlertPanel.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

ProjCanvasController::ProjCanvasController() : displayArray_(MutLockArray<CanvasDisplayPtr>::make()) {}

void ProjCanvasController::observeTermination() {
    // The observer holds the tab weakly, so the registration does not keep it alive, and a
    // notification that arrives after its release does nothing.
    WeakRef<ProjCanvasController> weak = selfRef<ProjCanvasController>();
    terminateToken_ = NotificationCenter::defaultCenter().addObserver(kApplicationWillTerminateNotification, nullptr,
                                                                      [weak](const Notification&) {
                                                                          if (auto c = weak.lock())
                                                                              c->applicationWillTerminateNotification();
                                                                      });
}

void ProjCanvasController::prepareToBeDeleted() {
    // A second call returns here. The first one drops the observer before the base class takes the
    // object down.
    if (objectDeleted()) return;
    terminateToken_.reset();
    Object::prepareToBeDeleted();
}

void ProjCanvasController::recalculate() {
    KXLog("\t\tERROR: THIS METHOD SHOULD BE OVERRIDDEN! %s", "-[ProjCanvasController recalculate]");
}

void ProjCanvasController::applicationWillTerminateNotification() {
    KXLog("\t\tERROR: THIS METHOD SHOULD BE OVERRIDDEN! %s",
          "-[ProjCanvasController applicationWillTerminateNotification:]");
}

void ProjCanvasController::pushDisplaysToCanvas(bool withWindows) {
    std::vector<Ref<CanvasDisplayPtr>> copies;
    bool anyFullscreen = false, mainFullscreen = false;
    // Only the copying and the flag checks run under the list's lock; the alert and the load come
    // after it is released, so a waiting alert does not block the list.
    displayArray_->lockForEach([&](const Ref<CanvasDisplayPtr>& display) {
        if (Ref<CanvasDisplayPtr> copy = display->copyWithZone()) {
            if (!withWindows) copy->windowArray()->lockReplaceWithObjectsFromArray({});
            copies.push_back(copy);
        }
        if (display->fullscreenFlag()) {
            anyFullscreen = true;
            // The main screen is covered only by a window the push puts there (the advanced
            // layout flags every display, with or without windows).
            if (display->screenNumber() == 0 && withWindows && display->windowArray()->lockCount() > 0)
                mainFullscreen = true;
        }
    });
    UserDefaults& defaults = UserDefaults::standard();
    // The alert comes before the load, so the user reads how to get back before a window covers
    // the interface. It offers only OK and does not cancel the push.
    if (anyFullscreen && !RenderContext::willFullscreenHideAModal() && mainFullscreen &&
        !defaults.boolForKey(kFullscreenAlertStringKey)) {
        bool suppressed = false;
        KXRunAlertPanelSuppressString("Fullscreen Warning!",
                                      "You are about to go fullscreen on the main screen!  This will cover JEXO's "
                                      "interface!\n\nShow the main screen: ESC\nDisable fullscreen: Ctrl+F",
                                      "OK", "", "", "Do not show this message again", &suppressed);
        if (suppressed) {
            defaults.setObject(kFullscreenAlertStringKey, true);
            defaults.synchronize();
        }
    }
    canvascontrol::loadDisplays(copies);
}

int64_t ProjCanvasController::sizingModeForCell(int row, int column) {
    // Cell (0, 1) gives 2 + 1 = 3 and cell (1, 0) gives 0. Any row or column other than 0 counts
    // as 1, so the result stays within 0 to 3.
    return (row == 0 ? 2 : 0) + (column != 0 ? 1 : 0);
}

// A mode outside 0 to 3 has no cell, and the caller can then leave its matrix as it is.
std::optional<std::pair<int, int>> ProjCanvasController::cellForSizingMode(int64_t mode) {
    switch (mode) {
        case 0: return std::pair{1, 0};
        case 1: return std::pair{1, 1};
        case 2: return std::pair{0, 0};
        case 3: return std::pair{0, 1};
        default: return std::nullopt;
    }
}

int64_t ProjCanvasController::sizingModeOfMatrix(const ButtonMatrix& matrix) {
    return sizingModeForCell(matrix.selectedRow(), matrix.selectedColumn());
}

gfx::Rect ProjCanvasController::canvasRect() {
    const gfx::Size size = RenderContext::canvasSize();
    return gfx::Rect(0, 0, size.width, size.height);
}
