/*
 * Writes one receiver's snapshot to the drag pasteboard and runs a drag from a view while a shared
 * arrow window follows the pointer. begin encodes the payload, raises active_ and shows the arrow,
 * then undoes both once the drag call returns. pressedPointIn works out the starting point that a
 * sprite host can pass to it.
 */
#include "app/uiviews/glviews/DataSourceDragOut.h"

#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/uitoolbox/KXSpriteHost.h"
#include "platform/uitoolbox/KXSpriteManager.h"

Hook<void(ui::View&, const Ref<ui::Pasteboard>&)> DataSourceDragOut::starting{"DataSourceDragOut::starting"};

Value DataSourceDragOut::payloadFor(const std::string& receiverClass, const std::string& src) {
    // The generic snapshot every receiver kind starts from, on the node's address.
    Value snap = Value::dictionary({{"wantsEnbl", true}, {"src", src}});
    Value dict = Value::dictionary();
    dict.set(receiverClass, snap);
    return dict;
}

bool DataSourceDragOut::begin(ui::View& view, const std::string& receiverClass, const std::string& src,
                              gfx::Point pressedAt) {
    if (src.empty() || active()) return false;
    const Value payload = payloadFor(receiverClass, src);
    auto data = dragpayloads::encodeDataSource(receiverClass, payload[receiverClass]);
    auto pb = data ? ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag) : nullptr;
    // Encoding comes before clearing the pasteboard, so a failure here leaves its contents, the
    // arrow and active_ untouched.
    if (!pb) {
        KXLog("\t\terr: dragging pb nil in %s", __PRETTY_FUNCTION__);
        return false;
    }
    pb->clearContents();
    pb->declareTypes({dragpayloads::kDataSourceDragType});
    pb->setData(*data, dragpayloads::kDataSourceDragType);
    active_.store(true, std::memory_order_release);
    Ref<DataSourceDragWin> arrow = DataSourceDragWin::mainDataSourceDragWin();
    // The arrow is a window of its own, so the view's point is converted to display coordinates.
    arrow->followPointerFrom(views::displayCoordsOfLocalPoint(&view, pressedAt));
    if (starting.installed())
        starting(view, pb);
    else
        // The window system needs an operation for the drop to happen at all; the controls that
        // take data sources decide what it does (as the inspectors' data-source drags offer).
        view.dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationEvery);
    // Reached whether or not anything took the drop.
    arrow->hide();
    active_.store(false, std::memory_order_release);
    return true;
}

gfx::Point DataSourceDragOut::pressedPointIn(const KXSpriteHost& host) {
    Ref<KXSpriteManager> manager = host.spriteManager();
    Ref<KXSprite> inUse = manager ? manager->spriteInUse() : nullptr;
    if (!inUse) return {0, 0};
    // A multiplier of zero or less counts as 1, which avoids dividing by zero. At 2, a press at
    // (40, 20) pixels becomes (20, 10) points.
    const double k = host.localToBackingBoundsMultiplier() > 0 ? host.localToBackingBoundsMultiplier() : 1.0;
    const gfx::Point p = inUse->mouseDownCoords();
    return {p.x / k, p.y / k};
}
