/*
 * Keeps the model of one output window and carries its frame and sizing mode from run to run
 * through the user defaults. make() builds the model and subscribes to two notifications;
 * recalculate() fills in what depends on the canvas, the sizing mode and the render settings. A
 * new sizing mode or a lost screen marks the controller for recalculation and has the setup update
 * its display arrays, whereas a user's move just stores the new frame.
 */
#include "app/outputs/setup/ProjCanvasWindowController.h"

#include "app/foundation/windows/WindowGeometry.h"
#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/services/CanvasDisplayPtr.h"
#include "app/render/services/RenderSettings.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

ProjCanvasWindowController::ProjCanvasWindowController() : sizeModeMatrix_(ButtonMatrix::make(2, 2)) {}

Ref<ProjCanvasWindowController> ProjCanvasWindowController::make() {
    auto controller = makeObject<ProjCanvasWindowController>();
    controller->observeTermination();
    auto display = CanvasDisplayPtr::create();
    controller->displayArray_->lockAddObject(display);

    gfx::Rect frame;
    // A stored frame counts only if it is a string, has a usable size and lies mostly on the
    // present screens. Otherwise frame stays empty and the size test below puts in the default.
    const Value stored = UserDefaults::standard().objectForKey(kOutputWinFrameKey);
    if (stored.isString()) {
        const gfx::Rect r = windowgeom::rectFromString(stored.asString());
        if (CanvasWindowPtr::isUsableWindowFrame(r) && ProjCanvas::isRectMostlyOnscreen(r)) frame = r;
    }
    if (frame.width() <= 0 || frame.height() <= 0) frame = gfx::Rect(320, 240, 320, 240);
    auto window = CanvasWindowPtr::create();
    window->setDisplayFrame(frame);
    window->setSourceRect(canvasRect());
    window->setCanvasSizingMode(0);
    display->addWindow(window);
    // The back link lets the window's view ask its display whether it is full-screen.
    window->setParentDisplay(display);

    // The callbacks hold the controller weakly, so a subscription does not keep it alive, and a
    // late notification finds null and does nothing.
    WeakRef<ProjCanvasWindowController> weak = controller;
    auto& center = NotificationCenter::defaultCenter();
    controller->screensToken_ =
        center.addObserver(kApplicationDidChangeScreenParametersNotification, nullptr, [weak](const Notification&) {
            if (auto c = weak.lock()) c->screensChangedNotification();
        });
    controller->resizedToken_ =
        center.addObserver(ProjCanvas::kUserResizedCanvasWindowNotification, nullptr, [weak](const Notification& n) {
            if (auto c = weak.lock()) c->userResizedCanvasWindowNotification(n.object);
        });
    return controller;
}

void ProjCanvasWindowController::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The subscriptions end before the base class tears down, so no notification starts work on a
    // half-dismantled controller.
    screensToken_.reset();
    resizedToken_.reset();
    ProjCanvasController::prepareToBeDeleted();
}

Ref<CanvasWindowPtr> ProjCanvasWindowController::window() const {
    Ref<CanvasDisplayPtr> display = displayArray_->lockFirstObject();
    return display ? display->windowArray()->lockFirstObject() : nullptr;
}

void ProjCanvasWindowController::applicationWillTerminateNotification() {
    UserDefaults::standard().setObject(kSizingModeKey, sizingMode());
    UserDefaults::standard().synchronize();
}

void ProjCanvasWindowController::matrixUsed(const Ref<ButtonMatrix>& matrix) {
    if (!matrix) return;
    // The mode has to be stored before the update, because recalculate() reads it from
    // sizingMode().
    setSizingMode(sizingModeOfMatrix(*matrix));
    setNeedsRecalc(true);
    if (auto setup = projCanvas()) setup->updateDisplayArrays();
}

void ProjCanvasWindowController::recalculate() {
    // The stored mode is read once, at the first recalculation; reading it again would undo a
    // choice made since, which is not saved before termination. The matching button is selected
    // too, and a mode without a cell leaves the selection alone.
    if (needsToLoadDefaults_) {
        const Value stored = UserDefaults::standard().objectForKey(kSizingModeKey);
        if (stored.isNumber()) {
            setSizingMode(stored.toInt());
            if (auto cell = cellForSizingMode(sizingMode())) sizeModeMatrix_->selectCell(cell->first, cell->second);
        }
        needsToLoadDefaults_ = false;
    }
    Ref<CanvasDisplayPtr> display = displayArray_->lockFirstObject();
    if (!display) return;
    display->setFullscreenFlag(false);
    display->setDrivesCanvasRender(RenderSettings::displayDrivenRenderer());
    Ref<CanvasWindowPtr> w = display->windowArray()->lockFirstObject();
    if (!w) return;
    w->setSourceRect(canvasRect());
    w->setCanvasSizingMode(sizingMode());
    w->setUserResizable(true);
    // Maps display coordinates back to the canvas. If a 1920x1080 canvas at 0,0 fills a 960x540
    // window at 100,100, the display point 580,370 becomes the canvas point 960,540.
    w->setDisplayToCanvasTransform(
        KXSizingTool::inverseTransformThatFitsRect(canvasRect(), w->displayFrame(), sizingMode()));
}

void ProjCanvasWindowController::screensChangedNotification() {
    Ref<CanvasWindowPtr> w = window();
    if (!w) return;
    const gfx::Rect frame = w->displayFrame();
    if (ProjCanvas::isRectMostlyOnscreen(frame)) return;
    KXLog("\t\terr: window no longer visible onscreen!");
    // The size is kept and just the origin changes: 800x600 at 2500,100 comes back as 800x600 at
    // 0,0.
    w->setDisplayFrame(gfx::Rect(0, 0, frame.width(), frame.height()));
    setNeedsRecalc(true);
    if (auto setup = projCanvas()) setup->updateDisplayArrays();
}

void ProjCanvasWindowController::userResizedCanvasWindowNotification(const Ref<Object>& object) {
    // An object of another type, or none, casts to null and is ignored.
    auto moved = std::dynamic_pointer_cast<CanvasWindowPtr>(object);
    if (!moved) return;
    Ref<CanvasWindowPtr> w = window();
    if (!w) return;
    // The moved model need not be this tab's own object, so its frame is copied over. No
    // recalculation is requested, as the view that posts the notification renews its model's
    // transform itself.
    w->setDisplayFrame(moved->displayFrame());
    UserDefaults::standard().setObject(kOutputWinFrameKey, windowgeom::stringFromRect(w->displayFrame()));
    UserDefaults::standard().synchronize();
}
