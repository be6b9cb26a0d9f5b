/*
 * Keeps a chain's view large enough for its elements and has them stacked again when its size is
 * set. The scroll view passes its visible size to setMinSize, which goes through setFrame, where
 * the limits from the chain are applied; the chain then places the elements itself.
 */
#include "app/foundation/chains/ObjectChainView.h"

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/ground/AppServices.h"

// The chain places the element views, so automatic resizing must not move them too.
ObjectChainView::ObjectChainView(const gfx::Rect& frame) : ui::View(frame) { setAutoresizesSubviews(false); }

Ref<ObjectChainView> ObjectChainView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<ObjectChainView>(frame);
}

Ref<ObjectChainView> ObjectChainView::createForChain(const Ref<ObjectChain>& chain) {
    if (!chain) return nullptr;
    auto view = initWithFrame(gfx::Rect(0, 0, 280, 280));
    view->setChain(chain);
    chain->setChainView(view);
    return view;
}

// Elements whose view is missing or of another class are skipped.
int32_t ObjectChainView::calculateMinChainWidth(const ObjectChain& chain) {
    double widest = 0;
    chain.itemArray()->lockForEach([&](const Ref<ObjectChainObject>& element) {
        if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(element->objectView()))
            widest = std::max(widest, view->minSize().width);
    });
    return int32_t(widest);
}

void ObjectChainView::setFrame(const gfx::Rect& requested) {
    auto owner = chain();
    if (!owner || sizing_) {
        ui::View::setFrame(requested);
        return;
    }
    // Computing sizes or setting the frame may lead back here; a nested call then only sets the
    // frame instead of starting another round.
    sizing_ = true;
    // The requested height is not used. For a request of 200 × 500 with a widest minimum of 240, a
    // minimum height of 300 and a chain 180 high, the result is 240 × 300.
    gfx::Size size(std::max(requested.width(), double(calculateMinChainWidth(*owner))),
                   std::max(minSize_.height, double(owner->calculateChainHeight())));
    if (size != frame().size || requested.origin != frame().origin)
        ui::View::setFrame(gfx::Rect(requested.origin, size));
    sizing_ = false;
    owner->recalculateObjectLocations();
}

void ObjectChainView::setMinSize(gfx::Size size) {
    auto owner = chain();
    double minWidth = owner ? calculateMinChainWidth(*owner) : 0;
    // Stored before the resize, because setFrame reads the minimum height from it.
    minSize_ = gfx::Size(std::max(size.width, minWidth), size.height);
    gfx::Size target(minSize_.width, std::max(size.height, owner ? double(owner->calculateChainHeight()) : 0.0));
    if (target == frame().size) {
        // With the size already right no resize follows, so the restacking is asked for directly.
        if (owner) owner->recalculateObjectLocations();
    } else {
        setFrameSize(target);
    }
}

void ObjectChainView::mouseDown(const ui::Event&) { appservices::uninspectLowLevelUIItems(); }

Ref<ObjectChainScrollView> ObjectChainScrollView::initWithFrame(const gfx::Rect& frame) {
    auto view = makeObject<ObjectChainScrollView>(frame);
    view->setHasVerticalScroller(view->hasVerticalScroller());
    view->setHasHorizontalScroller(view->hasHorizontalScroller());
    return view;
}

void ObjectChainScrollView::setFrame(const gfx::Rect& frame) {
    // The base call comes first, as the visible rect depends on the new frame.
    KXNSScrollView::setFrame(frame);
    if (auto document = std::dynamic_pointer_cast<ObjectChainView>(documentView()))
        document->setMinSize(documentVisibleRect().size);
}
