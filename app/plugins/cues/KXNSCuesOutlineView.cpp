#include "app/plugins/cues/KXNSCuesOutlineView.h"

#include "app/foundation/ground/AppServices.h"

Ref<KXNSCuesOutlineView> KXNSCuesOutlineView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSCuesOutlineView> outline = makeObject<KXNSCuesOutlineView>(frame);
    outline->outlineInit();
    return outline;
}

void KXNSCuesOutlineView::keyDown(const ui::Event& e) {
    auto d = cuesDelegate_.lock();
    if (d && (e.keyCode == ui::keycode::Return || e.keyCode == ui::keycode::KeypadEnter)) {
        d->cuesOutlineReturnKeyPressed(this, e);
        return;
    }
    const bool arrow = e.keyCode == ui::keycode::LeftArrow || e.keyCode == ui::keycode::RightArrow;
    if (d && arrow && !appservices::hardwareLearnFlag() &&
        !d->cuesOutlineShouldArrow(this, e, e.keyCode == ui::keycode::RightArrow))
        return;
    KXNSOutlineView::keyDown(e);
}

Ref<ui::Menu> KXNSCuesOutlineView::menuForEvent(const ui::Event& e) {
    const long row = rowAtPoint(convertPointFromView(e.locationInWindow, nullptr));
    if (row != kNotFound && !selectedRowIndexes().count(row)) {
        std::set<long> rows = {row};
        selectRowIndexes(rows, e.shift());
    }
    auto d = cuesDelegate_.lock();
    return d ? d->cuesOutlineContextMenu(this, e) : nullptr;
}
