/*
 * Turns a drop on the scroll view into effects appended to the chain shown in its document view,
 * and works out where to scroll after a chain grows or is replaced. The chain is looked up through
 * the document view at each use, while the drop types are registered once, when that view is set.
 * One flag drives the red field during a drag, and the drop clears it before it copies, moves or
 * creates effects. An effect taken from another chain waits in a list until a delayed callback
 * removes it from there.
 */
#include "app/effects/views/VidFXScrollView.h"

#include "app/effects/factory/VidFXChainManager.h"
#include "app/effects/views/VidFXObjectView.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/gfx/Context.h"

Ref<VidFXScrollView> VidFXScrollView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<VidFXScrollView>(frame);
}

void VidFXScrollView::setChainDocumentView(const Ref<ui::View>& view) {
    setDocumentView(view);
    // Cleared first, so that a view without a chain or a manager is left registered for nothing.
    unregisterDraggedTypes();
    Ref<VidFXChain> owner = chain();
    Ref<ObjectChainManager> manager = owner ? owner->chainManager() : nullptr;
    if (manager) registerForDraggedTypes({manager->chainType(), kAssetRefDragType});
}

Ref<VidFXChain> VidFXScrollView::chain() const {
    auto view = std::dynamic_pointer_cast<ObjectChainView>(documentView());
    return view ? std::dynamic_pointer_cast<VidFXChain>(view->chain()) : nullptr;
}

unsigned VidFXScrollView::draggingEntered(const ui::DraggingInfo&) {
    if (!allowDrop()) return ui::kDragOperationNone;
    // draggingUpdated comes through here too, so the flag limits the redraw to the first call of a
    // drag.
    if (!dragging_) {
        dragging_ = true;
        setNeedsDisplay(true);
    }
    return ui::kDragOperationMove;
}

void VidFXScrollView::draggingExited() {
    dragging_ = false;
    setNeedsDisplay(true);
}

void VidFXScrollView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    ObjectChainScrollView::drawRect(dirty, ctx);
    if (!dragging_) return;
    ctx.setFillColor(ui::Color::redColor());
    ctx.fillRect(bounds());
}

void VidFXScrollView::concludeDragOperation(const ui::DraggingInfo& info) {
    // Comes before the returns below, so the red field goes away even when the drop is refused.
    draggingExited();
    Ref<VidFXChain> owner = chain();
    auto manager = owner ? std::dynamic_pointer_cast<VidFXChainManager>(owner->chainManager()) : nullptr;
    if (!manager || !allowDrop()) return;
    if (Ref<VidFXObject> dragged = vidfxdrops::draggedEffect(info, manager->chainType())) {
        if (info.sourceOperationMask == ui::kDragOperationCopy) {
            owner->addObject(dragged->copyEffect());
        } else if (info.sourceOperationMask == ui::kDragOperationMove) {
            if (dragged->chain() == owner) {
                // Removing and adding again moves the effect to the end of its own chain; the
                // dragged reference keeps it alive in between.
                owner->removeObject(dragged);
                owner->addObject(dragged);
            } else if (Ref<VidFXObject> copy = dragged->copyEffect()) {
                owner->addObject(copy);
                // The dragged effect leaves its chain once the drag session is over.
                dragReleaseArray_.push_back(dragged);
                WeakRef<VidFXScrollView> weak = selfRef<VidFXScrollView>();
                dispatch::after(0.01, dispatch::main(), [weak] {
                    if (auto view = weak.lock()) view->releaseTimerCallback();
                });
            }
        }
        return;
    }
    if (!info.pasteboard) return;
    std::optional<VidFXAssetRef> asset = vidfxdrops::assetFromPasteboard(*info.pasteboard);
    if (!asset) return;
    if (auto effects = manager->createObjectArrayFromAssetRef(&*asset))
        for (const auto& effect : *effects) owner->addObject(effect);
}

void VidFXScrollView::releaseTimerCallback() {
    std::vector<Ref<VidFXObject>> moved;
    // The swap empties the list before the first removal, so the timer of a second quick drop
    // finds nothing to remove twice.
    moved.swap(dragReleaseArray_);
    for (const auto& effect : moved)
        if (auto old = effect->chain()) old->removeObject(effect);
}

gfx::Point VidFXScrollView::appendedElementsScrollPoint(const gfx::Rect& visible, const gfx::Rect& chainFrame,
                                                        const gfx::Rect& lastElementFrame) {
    const gfx::Rect& v = visible;
    const gfx::Rect& f = chainFrame;
    const gfx::Rect& l = lastElementFrame;
    if (v.size.height >= f.size.height) return {f.origin.x, v.size.height - (f.origin.y + f.size.height)};
    if (v.size.height > l.size.height) return {f.origin.x, l.origin.y};
    // y grows upwards: a last element 500 high at y 0 in a view 400 high gives 0 + 500 - 400 =
    // 100, so 100 to 500 shows and its top is in view.
    return {f.origin.x, l.origin.y + l.size.height - v.size.height};
}

gfx::Point VidFXScrollView::topScrollPoint(const gfx::Rect& visible, const gfx::Rect& chainFrame) {
    // With a chain 1000 high at y 0 and 400 visible this gives 600, which shows 600 to 1000.
    return {chainFrame.origin.x, chainFrame.origin.y + chainFrame.size.height - visible.size.height};
}

void VidFXScrollView::scrollToShowLastElement() {
    Ref<ui::View> chainView = documentView();
    Ref<VidFXChain> owner = chain();
    Ref<ObjectChainObject> last = owner ? owner->itemArray()->lockLastObject() : nullptr;
    Ref<ui::View> lastView = last ? last->objectView() : nullptr;
    if (!chainView || !lastView) return;
    // In the chain view's own coordinates, in which the element views are placed.
    scrollToPoint(appendedElementsScrollPoint(documentVisibleRect(), chainView->bounds(), lastView->frame()));
}

void VidFXScrollView::scrollToTop() {
    if (Ref<ui::View> chainView = documentView())
        scrollToPoint(topScrollPoint(documentVisibleRect(), chainView->bounds()));
}
