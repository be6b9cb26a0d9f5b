/*
 * Embeds a panel's content view in an inspector pane and moves the panel into a window when the
 * title bar button is pressed. A refresh places the content in the container and enlarges the pane
 * if the panel needs more room. The pane view lays out the button in updateSprites, and a press
 * runs through newWindowSpriteAction to openInNewWindow. That method releases the panel from its
 * inspector before a window takes it, since a view has one parent at a time.
 */
#include "app/foundation/windows/DragTabViewControllerInspector.h"

#include <cmath>

#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/Screen.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

JEXO_REGISTER_CLASS(DragTabViewControllerInspector, "InspectorObject",
                    [] { return DragTabViewControllerInspector::make(); })

bool DragTabViewControllerInspector::refresh() {
    if (deleted()) return false;
    if (countOfObjectsInInspector() < 1) return InspectorObject::refresh();
    auto panel = std::dynamic_pointer_cast<DragTabViewController>(firstInspectedObject());
    if (!panel) return false;
    // Views made on first use must exist before the base refresh and the contentView() read below,
    // or there would be nothing to embed.
    panel->ensurePanel();
    bool changed = InspectorObject::refresh();
    auto container = containerView();
    auto pane = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView());
    auto content = panel->contentView();
    if (!container || !content) return changed;
    gfx::Size have = container->bounds().size, min = panel->minViewSize();
    // A NaN minimum leaves that dimension alone. Otherwise the size only grows: a container 280
    // wide needs 300 for a minimum of 300 and stays at 280 for a minimum of 200.
    gfx::Size needed{std::isnan(min.width) ? have.width : std::max(have.width, min.width),
                     std::isnan(min.height) ? have.height : std::max(have.height, min.height)};
    if (auto view = objectView()) {
        gfx::Size f = view->frame().size;
        // The pane grows by what the container lacks, so the margins keep their size: 284 - 280 +
        // 300 = 304.
        view->setFrameSize(gfx::Size{f.width - have.width + needed.width, f.height - have.height + needed.height});
    }
    container->addSubview(content);
    content->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    content->setFrame(gfx::Rect(0, 0, needed.width, needed.height));
    views::formatSupplierMayHaveChanged(container.get());
    // These are the margins the interface leaves around the container: 284 - 280 = 4 across and
    // 243 - 210 = 33 down.
    if (pane) pane->setMinSize(gfx::Size{min.width + 4, min.height + 33});
    return changed;
}

void DragTabViewControllerInspector::inspectThisObjectToo(const Ref<Object>& object) {
    if (deleted() || !object) return;
    inspectThisObject(object);
}

Ref<DragTabViewInspectorView> DragTabViewInspectorView::initWithFrame(const gfx::Rect& frame) {
    return makeView<DragTabViewInspectorView>(frame);
}

void DragTabViewInspectorView::generalInit() {
    InspectorObjectView::generalInit();
    drawNewWindowSprite_ = true;
    Ref<KXSprite> sprite = spriteManager()->makeNewSpriteAtTopForRect(gfx::Rect(1, 1, 1, 1));
    sprite->setDelegate(selfRef<Object>());
    sprite->setDrawCallback(&DragTabViewInspectorView::drawNewWindowSprite);
    sprite->setActionCallback(&DragTabViewInspectorView::newWindowSpriteAction);
    openInNewWindowSprite_ = sprite;
    openInNewWindowPath_ = gfx::Path();
}

void DragTabViewInspectorView::prepareToBeDeleted() {
    if (deleted()) return;
    openInNewWindowSprite_.reset();
    InspectorObjectView::prepareToBeDeleted();
}

void DragTabViewInspectorView::updateSprites() {
    InspectorObjectView::updateSprites();
    auto bar = titleBarSprite();
    auto sprite = openInNewWindowSprite();
    if (!bar || !sprite) return;
    gfx::Rect t = bar->rect();
    // The button is a square at the right end of the bar: a bar at x 0, 284 wide and 17 high,
    // gives a side of 15 at x 267.
    double s = t.height() - 2;
    sprite->setRect(gfx::Rect(t.x() + t.width() - 2 - s, t.y(), s, s));
    gfx::Rect r = sprite->rect();
    // In a 15 point button each square has a side of 9, and the shifted one ends at 2 + 3 + 9 =
    // 14, still inside. Whole coordinates suit the drawing, which runs without antialiasing.
    double side = std::trunc(r.width() - 6);
    gfx::Point first{std::trunc(r.x() + 2), std::trunc(r.y() + 2)};
    gfx::Path p;
    p.rect(gfx::Rect(first.x, first.y, side, side));
    p.rect(gfx::Rect(first.x + 3, first.y + 3, side, side));
    openInNewWindowPath_ = p;
}

void DragTabViewInspectorView::drawNewWindowSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!ctx || deleted() || !drawNewWindowSprite_ || appservices::windowLock() || openInNewWindowPath_.isEmpty())
        return;
    auto dict = getRelevantColorDict();
    auto fill = dict->colorAt({"titleBar"});
    auto stroke = dict->colorAt({"titleBarFontAttribs", "NSColor"});
    if (!fill || !stroke) return;
    ctx->saveGState();
    ctx->setShouldAntialias(false);
    ctx->setLineWidth(1);
    ctx->setFillColor(*fill);
    ctx->setStrokeColor(*stroke);
    ctx->fill(openInNewWindowPath_);
    ctx->stroke(openInNewWindowPath_);
    ctx->restoreGState();
}

void DragTabViewInspectorView::newWindowSpriteAction(const Ref<KXSprite>& sprite) {
    // The first two conditions match those in the drawing, so a button that is not drawn does not
    // react either.
    if (!drawNewWindowSprite_ || appservices::windowLock() || sprite->lastActionType() != kKXSpriteMouseDown) return;
    openInNewWindow();
}

void DragTabViewInspectorView::openInNewWindow() {
    auto inspector = std::dynamic_pointer_cast<InspectorObject>(object());
    auto panel =
        inspector ? std::dynamic_pointer_cast<DragTabViewController>(inspector->firstInspectedObject()) : nullptr;
    if (!panel) return;
    if (auto owner = panel->inspectorInstance()) owner->uninspectThisObject(panel);
    gfx::Rect frame = panel->lastWinFrame();
    // The negated comparisons also catch NaN, so such a frame falls back to the cascade just like
    // an empty one.
    if (!(frame.width() > 0) || !(frame.height() > 0)) frame = DragTabWindow::cascadedFrame({280, 210});
    auto screens = ui::Screen::screens();
    gfx::Rect first = screens.empty() ? gfx::Rect() : screens.front()->frame();
    bool onAScreen = false;
    for (const auto& screen : screens) onAScreen |= screen->frame().intersects(frame);
    if (!onAScreen) frame = ModularWindowContentView::moveRectSoWithinScreen(frame, first);
    if (ModularWindowContentView::lockWindowsToMainScreen())
        frame = ModularWindowContentView::moveRectSoWithinScreen(frame, first);
    // The match is exact, so panels that remember the same last frame come together again in one
    // window.
    auto window = DragTabWindow::findWindowMatchingFrame(frame);
    if (!window) {
        window = DragTabWindow::createWithFrame(frame);
        if (!window) return;
        window->orderFront();
    }
    window->addController(panel);
    // addController selects a panel only where none is selected, so a window that already has tabs
    // needs this call to show the new one.
    window->selectController(panel);
    if (auto content = panel->contentView()) views::formatSupplierMayHaveChanged(content.get());
    if (!panel->isLayerPanel())
        if (auto owner = panel->inspectorInstance()) owner->inspectThisObject(panel);
}
