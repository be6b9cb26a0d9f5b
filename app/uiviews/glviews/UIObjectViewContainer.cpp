/*
 * Routes a drag over the container to the hosted item view beneath the pointer. Entered and
 * updated events share one step that hit-tests the point, tells the previous target that the drag
 * left and passes the event on. The target is held weakly between events, and the drop goes to the
 * last one found, without another hit test.
 */
#include "app/uiviews/glviews/UIObjectViewContainer.h"

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/uiviews/glviews/KXUIObjectView.h"

namespace {
// Later siblings are tried first, and a view's children before the view itself, so the deepest
// item view wins. A plain view with no item under the point does not block the siblings behind it.
Ref<KXUIObjectView> frontItemView(const std::vector<Ref<KXView>>& views, gfx::Point p) {
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const Ref<KXView>& v = *it;
        if (v->deleted() || !v->frame().containsPoint(p)) continue;
        gfx::Point inner = v->convertPointFromSuperview(p);
        if (Ref<KXUIObjectView> sub = frontItemView(v->subviews(), inner)) return sub;
        if (auto item = std::dynamic_pointer_cast<KXUIObjectView>(v)) return item;
    }
    return nullptr;
}
}  // namespace

Ref<UIObjectViewContainer> UIObjectViewContainer::initWithFrame(const gfx::Rect& frame) {
    return makeView<UIObjectViewContainer>(frame);
}

UIObjectViewContainer::UIObjectViewContainer(const gfx::Rect& frame) : ThreadedCallbackSpriteGLView(frame) {}

void UIObjectViewContainer::generalInit() {
    ThreadedCallbackSpriteGLView::generalInit();
    registerForDraggedTypes({dragpayloads::kDataSourceDragType, kOSCSendDragValueType});
}

Ref<KXUIObjectView> UIObjectViewContainer::itemViewAtWindowPoint(gfx::Point p) const {
    gfx::Point q = convertPointFromView(p, nullptr);
    double m = localToBackingBoundsMultiplier();
    // Hosted frames are in backing pixels: at a multiplier of 2, the point (10, 20) is looked up
    // as (20, 40).
    return frontItemView(kxSubviews(), {q.x * m, q.y * m});
}

unsigned UIObjectViewContainer::track(const ui::DraggingInfo& info, bool entering) {
    Ref<KXUIObjectView> now = deleted() ? nullptr : itemViewAtWindowPoint(info.locationInWindow);
    Ref<KXUIObjectView> before = dragTarget_.lock();
    if (before != now) {
        if (before) before->draggingExited();
        dragTarget_ = now;
        // A newly reached view must get draggingEntered first, even when the event that arrived
        // was an update.
        entering = true;
    }
    if (!now) return ui::kDragOperationNone;
    return entering ? now->draggingEntered(info) : now->draggingUpdated(info);
}

unsigned UIObjectViewContainer::draggingEntered(const ui::DraggingInfo& info) { return track(info, true); }

unsigned UIObjectViewContainer::draggingUpdated(const ui::DraggingInfo& info) { return track(info, false); }

void UIObjectViewContainer::draggingExited() {
    if (Ref<KXUIObjectView> v = dragTarget_.lock()) v->draggingExited();
    dragTarget_.reset();
}

bool UIObjectViewContainer::performDragOperation(const ui::DraggingInfo&) { return bool(dragTarget_.lock()); }

void UIObjectViewContainer::concludeDragOperation(const ui::DraggingInfo& info) {
    Ref<KXUIObjectView> v = dragTarget_.lock();
    // Cleared before the view handles the drop; v keeps the view alive for the call.
    dragTarget_.reset();
    if (v) v->concludeDragOperation(info);
}
