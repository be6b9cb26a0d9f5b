/*
 * Turns one toggle per display and a single sizing mode into one output window per full-screen
 * display. A click reaches matrixUsed, which takes over the control's state, writes it to the user
 * defaults and asks the output setup to update. The recalculation reads the mode and the toggles
 * back from the defaults, so a change has to be stored before it runs. It then settles the flags,
 * the windows and the driving entry, in that order, and last works out which part of the canvas
 * each window shows.
 */
#include "app/outputs/setup/ProjCanvasFullscreenController.h"

#include <cstdio>

#include "app/foundation/additions/PlatformAdditions.h"
#include "app/outputs/setup/ButtonMatrix.h"
#include "app/outputs/setup/ProjCanvas.h"
#include "app/render/services/RenderSettings.h"
#include "platform/bufferpool/KXSizingTool.h"
#include "platform/foundation/UserDefaults.h"

namespace {

// Gaps between displays count as part of the box: displays of 1920 x 1080 at x 0 and x 1920 give
// 3840 x 1080.
gfx::Rect unionOfFullscreenFrames(const MutLockArray<CanvasDisplayPtr>& displays) {
    gfx::Rect u;
    displays.lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (d->fullscreenFlag()) u = u.unionWith(d->displayFrame());
    });
    return u;
}

// With display-driven rendering the first entry with a window drives, else the first entry.
void chooseDrivingEntry(const std::vector<Ref<CanvasDisplayPtr>>& displays) {
    // Old marks are not cleared here. The recalculation resets every entry first, so at most one
    // ends up driving.
    if (!RenderSettings::displayDrivenRenderer() || displays.empty()) return;
    for (const auto& d : displays) {
        if (d->windowArray()->lockCount() > 0) {
            d->setDrivesCanvasRender(true);
            return;
        }
    }
    displays.front()->setDrivesCanvasRender(true);
}
}  // namespace

ProjCanvasFullscreenController::ProjCanvasFullscreenController()
    : fullscreenMatrix_(ButtonMatrix::make(0, 1)), sizeModeMatrix_(ButtonMatrix::make(2, 2)) {}

Ref<ProjCanvasFullscreenController> ProjCanvasFullscreenController::make() {
    auto controller = makeObject<ProjCanvasFullscreenController>();
    controller->observeTermination();
    return controller;
}

void ProjCanvasFullscreenController::applicationWillTerminateNotification() {
    _pushToPrefs();
    UserDefaults::standard().synchronize();
}

void ProjCanvasFullscreenController::matrixUsed(const Ref<ButtonMatrix>& matrix) {
    if (matrix && matrix == fullscreenMatrix_) {
        const std::vector<int64_t> values = matrix->cellValues();
        size_t i = 0;
        displayArray_->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
            // When the matrix has fewer rows than the list has displays, the remaining displays
            // keep their flags.
            if (i >= values.size()) return false;
            d->setFullscreenFlag(values[i++] == 1);
            return true;
        });
    } else if (matrix && matrix == sizeModeMatrix_) {
        setSizingMode(sizingModeOfMatrix(*matrix));
    }
    // Stored before the update because a recalculation takes the flags and the mode from the
    // defaults; otherwise it would bring back the previous choice.
    _pushToPrefs();
    setNeedsRecalc(true);
    if (auto setup = projCanvas()) setup->updateDisplayArrays();
    // Stored once more, so that the defaults match the list as the update left it.
    _pushToPrefs();
}

void ProjCanvasFullscreenController::updateFullscreenMatrix() {
    const auto displays = displayArray_->lockCreateArrayCopy();
    const int count = int(displays.size());
    while (fullscreenMatrix_->numberOfRows() < count) fullscreenMatrix_->addRow();
    while (fullscreenMatrix_->numberOfRows() > count) fullscreenMatrix_->removeRow(0);
    // Every row gets its title and value again, so it does not matter which rows were added or
    // removed above.
    for (int i = 0; i < count; ++i) {
        char title[32];
        std::snprintf(title, sizeof title, "Display %d", displays[size_t(i)]->screenNumber());
        fullscreenMatrix_->setTitle(i, 0, title);
        fullscreenMatrix_->setIntValue(i, 0, displays[size_t(i)]->fullscreenFlag() ? 1 : 0);
    }
}

void ProjCanvasFullscreenController::_pushToPrefs() {
    UserDefaults& defaults = UserDefaults::standard();
    // Starts from the stored array so that flags beyond the present displays survive. With three
    // stored flags and one display connected, only the first is rewritten, and the other two apply
    // again when those displays return.
    Value::Array flags = defaults.arrayForKey(kFlagsKey);
    size_t i = 0;
    displayArray_->lockForEach([&](const Ref<CanvasDisplayPtr>& d) {
        if (i < flags.size())
            flags[i] = Value(d->fullscreenFlag());
        else
            flags.push_back(Value(d->fullscreenFlag()));
        ++i;
    });
    defaults.setObject(kFlagsKey, Value(flags));
    defaults.setObject(kSizingModeKey, sizingMode());
}

void ProjCanvasFullscreenController::recalculate() {
    UserDefaults& defaults = UserDefaults::standard();
    if (const Value stored = defaults.objectForKey(kSizingModeKey); stored.isNumber()) {
        setSizingMode(stored.toInt());
        if (auto cell = cellForSizingMode(sizingMode())) sizeModeMatrix_->selectCell(cell->first, cell->second);
    }
    needsToLoadDefaults_ = false;

    const auto displays = displayArray_->lockCreateArrayCopy();
    // Without a stored flag, each display after the first is full screen and the first keeps the
    // flag it has. Two stored flags with three displays leave the third switched on.
    for (size_t i = 1; i < displays.size(); ++i) displays[i]->setFullscreenFlag(true);
    const Value stored = defaults.objectForKey(kFlagsKey);
    for (size_t i = 0; stored.isArray() && i < stored.size() && i < displays.size(); ++i)
        displays[i]->setFullscreenFlag(stored.at(i).toBool());

    for (const auto& d : displays) {
        d->setDrivesCanvasRender(false);
        const auto& windows = d->windowArray();
        if (d->fullscreenFlag()) {
            // A full-screen display ends with exactly one window; an existing first window is kept
            // and given the display's frame.
            if (windows->lockCount() == 0) {
                auto w = CanvasWindowPtr::create();
                w->setParentDisplay(d);
                d->addWindow(w);
            }
            while (windows->lockCount() > 1) windows->lockRemoveObjectAtIndex(1);
            windows->lockFirstObject()->setDisplayFrame(d->displayFrame());
        } else {
            windows->lockRemoveAllObjects();
        }
    }
    // Has to follow the loop above, since the choice depends on which displays have a window.
    chooseDrivingEntry(displays);

    const gfx::Rect fit = fittedCanvasRect();
    const auto t =
        KXSizingTool::inverseTransformThatFitsRect(canvasRect(), unionOfFullscreenFrames(*displayArray_), sizingMode());
    for (const auto& d : displays) {
        const gfx::Rect df = d->displayFrame();
        d->windowArray()->lockForEach([&](const Ref<CanvasWindowPtr>& w) {
            // With the fitted canvas at (960, 0), 1920 x 1080, and a display of that size at
            // (1920, 0), the visible part is (1920, 0), 960 x 1080. The destination is relative to
            // the display, so it becomes (0, 0), 960 x 1080; the source is the same part mapped
            // back to the canvas.
            const gfx::Rect visible = fit.intersection(df);
            w->setSourceRect(t ? transforms::transformRect(*t, visible) : gfx::Rect());
            w->setWindowDstRect(visible.offsetBy(-df.x(), -df.y()));
            // -1 is none of the four sizing modes: the placement comes from the rectangles and the
            // transform set here.
            w->setCanvasSizingMode(-1);
            w->setDisplayToCanvasTransform(t);
        });
    }
    setNeedsRecalc(false);
}

gfx::Rect ProjCanvasFullscreenController::fittedCanvasRect() const {
    return KXSizingTool::rectThatFitsRect(canvasRect(), unionOfFullscreenFrames(*displayArray_), sizingMode());
}
