// Drops of files, library items and remote values on the grid, and its clips dragged out.
#include <algorithm>
#include <cstdio>

#include "app/control/mirror/OSCSendDrag.h"
#include "app/library/items/KXFileTypes.h"
#include "app/library/pages/KXMediaPage.h"
#include "app/plugins/mediabin/MBDropPaths.h"
#include "app/plugins/mediabin/MediaBrowser.h"
#include "app/plugins/mediabin/MediaBrowserPagesController.h"
#include "app/plugins/mediabin/MediaBrowserTriggerView.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// The state is asked for again on each call. Both draggingEntered and performDragOperation ask, so
// a lock screen that comes up in the middle of a drag still stops the drop.
bool dropsRefused() { return MediaBrowser::lockScreenActive(); }

// Gives a dictionary only if the type is present, its data decodes and readValueDrag accepts the
// result. On nullopt, performDragOperation goes on to look for file paths.
std::optional<Value> oscSendDict(const ui::Pasteboard& pb) {
    std::optional<Value::Data> data = pb.dataForType(kOSCSendDragValueType);
    if (!data) return std::nullopt;
    std::optional<Value> dict = oscsenddrag::dragDictFromData(*data);
    if (!dict || !oscsenddrag::readValueDrag(*dict)) return std::nullopt;
    return dict;
}
}  // namespace

void MediaBrowserTriggerView::registerDragTypes() {
    std::vector<std::string> types = mbdrop::acceptedTypes();
    types.push_back(kOSCSendDragValueType);
    registerForDraggedTypes(types);
}

void MediaBrowserTriggerView::setPagesController(const Ref<MediaBrowserPagesController>& controller) {
    pagesController_.set(controller);
}

long MediaBrowserTriggerView::proposedDropIndex() const { return proposedDropIndex_.load(); }

unsigned MediaBrowserTriggerView::draggingEntered(const ui::DraggingInfo& info) {
    if (deleted() || !info.pasteboard || dropsRefused()) return ui::kDragOperationNone;
    if (!mbdrop::carriesPaths(*info.pasteboard) && !info.pasteboard->hasType(kOSCSendDragValueType))
        return ui::kDragOperationNone;
    draggingEntered_ = true;
    return ui::kDragOperationMove | ui::kDragOperationCopy;
}

unsigned MediaBrowserTriggerView::draggingUpdated(const ui::DraggingInfo& info) {
    // A drag that has not been accepted yet goes through draggingEntered again here, so no drop
    // index is worked out for a drag this view refuses.
    if (!draggingEntered_ && draggingEntered(info) == ui::kDragOperationNone) return ui::kDragOperationNone;
    const gfx::Point p = convertPointFromView(info.locationInWindow, nullptr);
    const double m = localToBackingBoundsMultiplier();
    proposedDropIndex_ = dropIndexAtPoint({p.x * m, p.y * m});
    requestRedraw();
    setNeedsDisplay(true);
    // A mask of exactly Copy means copy, and any other mask means move. performDragOperation makes
    // the same test, so what the cursor promises is what the drop does.
    return info.sourceOperationMask == ui::kDragOperationCopy ? ui::kDragOperationCopy : ui::kDragOperationMove;
}

void MediaBrowserTriggerView::draggingExited() {
    draggingEntered_ = false;
    proposedDropIndex_ = -1;
    requestRedraw();
}

// Returns an insertion position, not a cell: the right half of a sprite means after it. For cell 4
// with x 100 and width 80, a point at x 150 lies past the middle (140) and gives 5, while x 140 or
// less gives 4. Without a numbered sprite under the point the result is -1.
long MediaBrowserTriggerView::dropIndexAtPoint(gfx::Point point) const {
    Ref<KXSprite> sprite = fileSpriteAtPoint(point);
    const long cell = sprite ? long(sprite->userInfo().toInt(-1)) : -1;
    if (cell < 0) return -1;
    const gfx::Rect r = sprite->rect();
    return cell + (point.x > r.origin.x + r.size.width * 0.5 ? 1 : 0);
}

// Turns a cell of the grid into a page and an index within it. Negative cells count as 0. There is
// no slot without a current directory, without a chosen page in the merged view, or when the
// target is not a media page.
std::optional<MediaBrowserTriggerView::PageSlot> MediaBrowserTriggerView::pageSlotForCell(long cell) const {
    Ref<KXFile> current = currentDirectoryFile();
    if (!current) return std::nullopt;
    cell = std::max(0L, cell);
    PageSlot slot;
    long end = 0;  // where the target page's cells begin
    if (current->type() == kxfiletype::Page) {
        slot.page = std::dynamic_pointer_cast<KXMediaPage>(current);
    } else {
        Ref<MediaBrowserPagesController> controller = pagesController_.get().lock();
        const std::vector<Ref<KXFile>> chosen = controller ? controller->selectedPages() : std::vector<Ref<KXFile>>();
        if (chosen.empty()) return std::nullopt;
        size_t count = 0;
        // Each break is the cell where the next page starts. With three pages and breaks 10 and
        // 25, cell 12 passes the first break only, so it falls in the second page at index 12 - 10
        // = 2. The size test keeps cells beyond the last break in the last page.
        for (long e : lineBreaks()) {
            if (count + 1 >= chosen.size() || e > cell) break;
            ++count;
            end = e;
        }
        slot.page = std::dynamic_pointer_cast<KXMediaPage>(chosen[std::min(count, chosen.size() - 1)]);
    }
    if (!slot.page) return std::nullopt;
    slot.index = cell - end;
    // A shown cell stands for its clip wherever the clip lies in its page.
    if (Ref<KXFile> clip = displayedFileAt(cell); clip && !clip->isEmptyFile() && clip->parent() == slot.page) {
        // With a filter on, cell numbers and page positions differ: if cell 2 shows the clip at
        // position 7, the index becomes 7. Placeholders and cells past the end keep the plain
        // difference.
        const std::vector<Ref<KXFile>> contents = slot.page->contents();
        if (auto it = std::find(contents.begin(), contents.end(), clip); it != contents.end())
            slot.index = long(it - contents.begin());
    }
    return slot;
}

// True means that the page was asked to take the paths; what the page made of them is not reported
// back.
bool MediaBrowserTriggerView::insertPathsAtCell(const std::vector<std::string>& paths, long cell, bool copy) {
    if (deleted() || paths.empty()) return false;
    std::optional<PageSlot> slot = pageSlotForCell(cell);
    if (!slot || slot->page->isReadOnly()) return false;
    if (copy)
        slot->page->copyFilesAtPathsToIndex(paths, slot->index);
    else
        slot->page->moveFilesAtPathsToIndex(paths, slot->index);
    return true;
}

bool MediaBrowserTriggerView::performDragOperation(const ui::DraggingInfo& info) {
    if (deleted() || !info.pasteboard || dropsRefused()) return false;
    Ref<KXFile> current = currentDirectoryFile();
    if (!current) {
        draggingExited();
        return false;
    }
    // A value drag is tested first and ends the drop here, so a pasteboard that carries both a
    // value and paths inserts no files.
    if (std::optional<Value> dict = oscSendDict(*info.pasteboard)) {
        oscSendDropHappened(*dict);
        return true;
    }
    // -1 means the drag was not over a clip; the drop then goes to the cell after the current
    // directory's contents.
    long index = proposedDropIndex();
    if (index == -1) index = long(current->contents().size());
    index = std::max(0L, index);
    std::optional<std::vector<std::string>> paths = mbdrop::pathsOf(*info.pasteboard);
    if (!paths) return false;
    if (paths->empty()) return true;
    return insertPathsAtCell(*paths, index, info.sourceOperationMask == ui::kDragOperationCopy);
}

void MediaBrowserTriggerView::concludeDragOperation(const ui::DraggingInfo&) {
    // The drop index is reset here, after performDragOperation has read it.
    deselectAll();
    startDragSelect_ = startDragMove_ = false;
    draggingExited();
}

void MediaBrowserTriggerView::oscSendDropHappened(const Value& dict) {
    if (deleted()) return;
    const Value snap = KXUIObject::senderSnapshotForOSCSendDrop(dict);
    if (snap.isNull()) return;
    // A sender is made only once the snapshot is known to be usable. The array is then read again
    // so that the new sender is found.
    if (senderArray().empty()) createNewSender();
    const std::vector<Ref<DataSender>> senders = senderArray();
    if (!senders.empty()) senders.front()->loadSnapshot(snap);
}

// ---- as a drag source

std::vector<Ref<KXFile>> MediaBrowserTriggerView::selectedFiles() const {
    // Indexes can outlive the clips they pointed to, so those out of range are dropped, as are
    // null entries and placeholders. A non-empty selection can therefore give an empty list.
    const std::vector<Ref<KXFile>> shown = displayedFiles();
    std::vector<Ref<KXFile>> out;
    for (long i : selectedIndexes())
        if (i >= 0 && size_t(i) < shown.size() && shown[size_t(i)] && !shown[size_t(i)]->isEmptyFile())
            out.push_back(shown[size_t(i)]);
    return out;
}

bool MediaBrowserTriggerView::writeSelectionToPasteboard(ui::Pasteboard& pb) const {
    Value::Array paths;
    for (const Ref<KXFile>& f : selectedFiles())
        if (const std::string p = f->filePath(); !p.empty()) paths.push_back(Value(p));
    // Returning before declareTypes leaves the pasteboard as it was when no selected clip has a
    // path, and dragSelection then starts no drag.
    if (paths.empty()) return false;
    pb.declareTypes({mbdrop::kLibraryType});
    return pb.setPropertyList(Value(std::move(paths)), mbdrop::kLibraryType);
}

void MediaBrowserTriggerView::dragSelection() {
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!writeSelectionToPasteboard(*pb)) return;
    dragPasteboard(pb, ui::Image::make(1, 1), kDragSourceOperations);
}
