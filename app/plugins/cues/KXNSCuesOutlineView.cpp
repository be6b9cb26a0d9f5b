/*
 * Routes keys, presses, drags and drops on the cue rows to a weakly held delegate, and falls back
 * to the base outline for much of what the delegate does not take. A press only records where it
 * happened. The later drag events read that point to choose between dragging the selected rows and
 * dragging one row's data source, and clear it or set a flag so that one press starts one drag at
 * most. Drops come back through dropTargetAtPoint, which turns a point into an item or a top-level
 * index for the delegate.
 */
#include "app/plugins/cues/KXNSCuesOutlineView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/ui/Image.h"

Hook<void(KXNSCuesOutlineView&, const Ref<ui::Pasteboard>&)> KXNSCuesOutlineView::dataSourceDragStarting{
    "KXNSCuesOutlineView::dataSourceDragStarting"};

Ref<KXNSCuesOutlineView> KXNSCuesOutlineView::initWithFrame(const gfx::Rect& frame) {
    Ref<KXNSCuesOutlineView> outline = makeObject<KXNSCuesOutlineView>(frame);
    outline->outlineInit();
    return outline;
}

// With no delegate every key, Return included, reaches the base outline. While hardware-learn mode
// is on, the delegate is not asked about arrows and they go straight to the base.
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

// The selection is changed before the delegate is asked, so its menu can act on the selected rows.
// A press on a row that is already selected leaves a multiple selection whole.
Ref<ui::Menu> KXNSCuesOutlineView::menuForEvent(const ui::Event& e) {
    const long row = rowAtPoint(convertPointFromView(e.locationInWindow, nullptr));
    if (row != kNotFound && !selectedRowIndexes().count(row)) {
        std::set<long> rows = {row};
        selectRowIndexes(rows, e.shift());
    }
    auto d = cuesDelegate_.lock();
    return d ? d->cuesOutlineContextMenu(this, e) : nullptr;
}

void KXNSCuesOutlineView::mouseDown(const ui::Event& e) {
    pressedAt_ = convertPointFromView(e.locationInWindow, nullptr);
    controlPress_ = e.control();
    // Returning before the base call is what keeps a Control-press from selecting or editing; the
    // recorded point still lets mouseDragged start a data-source drag.
    if (controlPress_) return;
    const long row = rowAtPoint(*pressedAt_);
    const long column = columnAtPoint(*pressedAt_);
    if (auto d = cuesDelegate_.lock(); d && row != kNotFound && column == 3) {
        if (e.command()) {
            // Clearing the point means no row drag can follow this press, though the press itself
            // still goes on to the base outline.
            if (d->cuesOutlineInspectMedia(this, row)) pressedAt_.reset();
        } else if (Ref<ui::Menu> clips = d->cuesOutlineClipMenu(this, row)) {
            pressedAt_.reset();
            clips->popUpContextMenu(e, this);
            return;
        }
    }
    KXNSOutlineView::mouseDown(e);
}

void KXNSCuesOutlineView::mouseDragged(const ui::Event& e) {
    const gfx::Point at = convertPointFromView(e.locationInWindow, nullptr);
    auto d = cuesDelegate_.lock();
    // Moving 4 points on either axis is enough: from a press at (10, 10), the pointer at (13, 13)
    // is still the base's business, while (14, 10) starts a drag. Once the point is cleared,
    // further moves of the same press also land here.
    if (!d || !pressedAt_ || (std::abs(at.x - pressedAt_->x) < 4 && std::abs(at.y - pressedAt_->y) < 4)) {
        KXNSOutlineView::mouseDragged(e);
        return;
    }
    const gfx::Point pressed = *pressedAt_;
    // The row comes from the press, not from the pointer, which may already be over a neighbouring
    // row.
    const long row = rowAtPoint(pressed);
    pressedAt_.reset();
    if (controlPress_) {
        dragDataSourceFrom(pressed);
        return;
    }
    auto pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    // Rows leave only when the pressed row is part of the selection, and then the whole selection
    // goes.
    if (row == kNotFound || !selectedRowIndexes().count(row)) return;
    if (!d->cuesOutlineWriteRows(this, selectedRowIndexes(), *pb)) return;
    dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationCopy | ui::kDragOperationMove);
}

// Shared by Control-drags and right drags. The delegate fills the pasteboard first, so when it has
// nothing to offer no arrow appears and no drag starts.
void KXNSCuesOutlineView::dragDataSourceFrom(gfx::Point pressed) {
    auto d = cuesDelegate_.lock();
    const long row = rowAtPoint(pressed);
    auto pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!d || row == kNotFound || !d->cuesOutlineWriteDataSource(this, row, *pb)) return;
    // The arrow runs from the press to the pointer while the drag lasts.
    Ref<DataSourceDragWin> arrow = DataSourceDragWin::mainDataSourceDragWin();
    arrow->followPointerFrom(views::displayCoordsOfLocalPoint(this, pressed));
    if (dataSourceDragStarting.installed())
        dataSourceDragStarting(*this, pb);
    else
        dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationEvery);
    arrow->hide();
}

void KXNSCuesOutlineView::rightMouseDown(const ui::Event& e) {
    rightPressedAt_ = convertPointFromView(e.locationInWindow, nullptr);
    rightDragged_ = false;
    // Off the rows the press gives the menu at once; on a row the release gives it.
    if (rowAtPoint(*rightPressedAt_) == kNotFound) KXNSOutlineView::rightMouseDown(e);
}

void KXNSCuesOutlineView::rightMouseDragged(const ui::Event& e) {
    const gfx::Point at = convertPointFromView(e.locationInWindow, nullptr);
    if (rightDragged_ || !rightPressedAt_ || at == *rightPressedAt_) return;
    // Set before the drag and whatever its outcome, so a right drag for which the delegate wrote
    // nothing still opens no menu at its release. Unlike a left drag, it needs no minimum
    // distance.
    rightDragged_ = true;
    dragDataSourceFrom(*rightPressedAt_);
}

// The pressed row is worked out before the point is cleared, and the exchange comes first in the
// test so the drag flag is reset for the next press on every path.
void KXNSCuesOutlineView::rightMouseUp(const ui::Event& e) {
    const bool pressedOnRow = rightPressedAt_ && rowAtPoint(*rightPressedAt_) != kNotFound;
    rightPressedAt_.reset();
    // A release that ends a drag opens no menu.
    if (std::exchange(rightDragged_, false) || !pressedOnRow) return;
    if (Ref<ui::Menu> menu = menuForEvent(e)) menu->popUpContextMenu(e, this);
}

void KXNSCuesOutlineView::draggingSessionEnded(unsigned) {
    if (auto d = cuesDelegate_.lock()) d->cuesOutlineDragEnded(this);
}

// For a row 20 high at y 100, a point at 103 (0.15) drops before it, 110 (0.5) onto it and 117
// (0.85) after it. With row levels 0, 1, 1, 0, a drop after the third row gives index 1, since
// only one top-level row lies above. Off the rows the result is no item and index -1.
std::pair<Ref<Object>, long> KXNSCuesOutlineView::dropTargetAtPoint(gfx::Point p) const {
    const long row = rowAtPoint(p);
    // The top-level index a drop before a row lands at: the rows of top-level items above it.
    auto topIndexBefore = [&](long r) {
        long index = 0;
        for (long i = 0; i < r && i < numberOfRows(); ++i)
            if (levelForRow(i) == 0) ++index;
        return index;
    };
    if (row == kNotFound) return {nullptr, -1};
    const gfx::Rect r = rectOfRow(row);
    const double offset = (p.y - r.y()) / std::max(1.0, r.height());
    if (offset > 0.25 && offset < 0.75) return {itemAtRow(row), 0};
    return {nullptr, topIndexBefore(offset <= 0.25 ? row : row + 1)};
}

unsigned KXNSCuesOutlineView::draggingEntered(const ui::DraggingInfo& info) {
    if (!info.pasteboard || !cuesDelegate_.lock()) return ui::kDragOperationNone;
    if (!info.pasteboard->hasType("CueValueDragType") && !info.pasteboard->hasType("com.tallok.KXFileDragType"))
        return ui::kDragOperationNone;
    // The same test of source and mask as in performDragOperation, so the operation announced here
    // matches the copy flag given to the delegate; change both together.
    return info.source == this && info.sourceOperationMask != ui::kDragOperationCopy ? ui::kDragOperationMove
                                                                                     : ui::kDragOperationCopy;
}

bool KXNSCuesOutlineView::performDragOperation(const ui::DraggingInfo& info) {
    auto d = cuesDelegate_.lock();
    if (!d || !info.pasteboard) return false;
    const auto [item, index] = dropTargetAtPoint(convertPointFromView(info.locationInWindow, nullptr));
    // Only this view's own rows move; anything else is copied.
    const bool copy = info.source != this || info.sourceOperationMask == ui::kDragOperationCopy;
    return d->cuesOutlineAcceptDrop(this, *info.pasteboard, item, index, copy);
}
