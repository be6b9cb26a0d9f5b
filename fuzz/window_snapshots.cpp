// Window snapshots and split-view positions as project files and workspace presets carry them:
// any input makes a window whose frame is finite and keeps a point on a screen, brings an open
// window to such a frame, and leaves every divider of a split view at a finite place.
#include <cmath>
#include <cstdlib>

#include "OffscreenApplication.h"
#include "app/foundation/controls/KXNSSplitView.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/DragTabWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/View.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startOffscreenApplication(argc, argv);
    return 0;
}

namespace {
bool finite(const gfx::Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

void checkOnScreen(const gfx::Rect& r) {
    if (!finite(r) || r.width() < 0 || r.height() < 0) std::abort();
    const gfx::Rect all = windowgeom::screensUnion();
    if (!all.isEmpty() && (r.maxX() <= all.x() || r.x() >= all.maxX() || r.maxY() <= all.y() || r.y() >= all.maxY()))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<Value> snap = plist::parse(Value::Data(data, data + size));
    if (!snap || !snap->isDictionary()) return 0;
    if (auto r = windowgeom::boundedFrame(windowgeom::rectFromString((*snap)["frm"].toString()))) checkOnScreen(*r);

    // A window made from the snapshot, and an open one brought to it.
    Ref<DragTabWindow> made = DragTabWindow::createWithSnapshot(*snap);
    if (made) checkOnScreen(made->frame());
    Ref<DragTabWindow> open = DragTabWindow::createWithFrame(gfx::Rect(100, 100, 300, 200));
    if (!open) std::abort();
    open->loadSnapshot(*snap);
    checkOnScreen(open->frame());
    for (const Ref<DragTabWindow>& w : {made, open})
        if (w) w->removeAllControllersAndClose();

    // Divider positions under "split".
    Ref<KXNSSplitView> split = KXNSSplitView::initWithFrame(gfx::Rect(0, 0, 400, 300));
    for (int i = 0; i < 3; ++i) split->addSubview(ui::View::initWithFrame(gfx::Rect(0, 0, 100, 300)));
    split->loadSnapshot((*snap)["split"]);
    for (long i = 0; i < 3; ++i)
        if (!std::isfinite(split->positionOfDividerAtIndex(i))) std::abort();
    dispatch::drainMainQueue();
    return 0;
}
