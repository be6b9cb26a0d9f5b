/*
 * Passes events, drawing and zoom commands from a sprite view to the group editor it owns, and is
 * in turn that editor's host. There are two layout flags, the manager's and the view's: setters,
 * nudges and zoom changes raise the view's flag, and drawing and left presses first copy the
 * manager's flag over to it. Redraw and zoom requests from the manager return through
 * editorNeedsRender and editorPushZoom, which hop to the main thread. The manager exists from
 * generalInit on and is kept after deletion, so methods test deleted() before they use it.
 */
#include "app/outputs/editors/LayerGroupSpriteView.h"

#include "app/foundation/ground/AppServices.h"
#include "app/outputs/editors/QuadEditDrawing.h"
#include "app/outputs/editors/QuadSelection.h"
#include "app/render/quads/CompositeeQuadVertexInspector.h"
#include "platform/foundation/Dispatch.h"

Ref<LayerGroupSpriteView> LayerGroupSpriteView::initWithFrame(const gfx::Rect& frame) {
    return makeView<LayerGroupSpriteView>(frame);
}

void LayerGroupSpriteView::generalInit() {
    KXSpriteView::generalInit();
    manager_ = LayerGroupSpriteManager::make();
    // The manager keeps its host as a weak reference while the view holds the manager strongly, so
    // the two do not keep each other alive.
    manager_->setMyView(std::static_pointer_cast<QuadEditorHost>(weakSelf<LayerGroupSpriteView>().lock()));
    manager_->setAllowMultiSpriteInteraction(false);
    setSpriteManager(manager_);
    setTrackingOptions(ui::kTrackingMouseEnteredAndExited | ui::kTrackingMouseMoved);
    redrawToken_ = quadedit::observeQuadColours(weakSelf<ui::View>());
}

void LayerGroupSpriteView::prepareToBeDeleted() {
    if (deleted()) return;
    // The colour observer goes first, so that no notification asks for a redraw during teardown.
    // The early return above makes a second call do nothing.
    if (redrawToken_) NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    redrawToken_.reset();
    KXSpriteView::prepareToBeDeleted();
    if (manager_) manager_->prepareToBeDeleted();
}

Ref<LayerGroupSpriteManager> LayerGroupSpriteView::groupManager() const { return manager_; }

void LayerGroupSpriteView::setTarget(const std::shared_ptr<QuadEditTarget>& target) {
    if (deleted()) return;
    manager_->setTarget(target);
    setSpritesNeedUpdate(true);
}

bool LayerGroupSpriteView::setLastGroupSize(gfx::Size size) {
    if (deleted() || !manager_->setLastGroupSize(size)) return false;
    setSpritesNeedUpdate(true);
    setNeedsDisplay(true);
    return true;
}

gfx::Size LayerGroupSpriteView::lastGroupSize() const {
    return deleted() || !manager_ ? gfx::Size{1, 1} : manager_->lastGroupSize();
}

void LayerGroupSpriteView::uninspectVertices() {
    if (!deleted()) manager_->uninspectVertices();
}

void LayerGroupSpriteView::updateSprites() {
    if (deleted()) return;
    // The manager lays its sprites out in view points before the base class does its own update.
    manager_->updateSprites();
    KXSpriteView::updateSprites();
}

void LayerGroupSpriteView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    // The manager can go stale by itself, for example after a change of handle sizes, and that
    // sets only its own flag. Copying the flag before the base class draws keeps an old layout
    // from being taken as current.
    if (manager_->spritesNeedUpdate()) setSpritesNeedUpdate(true);
    KXSpriteView::drawRect(dirty, ctx);
    // Runs after the base class so that the rubber band and the name label lie over the sprites.
    // Without a supplier's label attributes no label is drawn.
    if (!deleted()) manager_->drawOverSprites(ctx, theme_.label);
}

void LayerGroupSpriteView::formatSupplierMayHaveChanged() {
    if (deleted()) return;
    // The theme is split three ways: applyTheme gives the view its clear and border colours, the
    // manager gets the canvas fill, and theme_ keeps the label attributes for the next drawRect.
    theme_ = quadedit::editorTheme(*this);
    quadedit::applyTheme(*this, theme_);
    manager_->setCanvasFill(theme_.canvasFill);
    views::passFormatSupplierChange(this);
}

void LayerGroupSpriteView::keyDown(const ui::Event& e) {
    if (deleted()) return;
    std::vector<Ref<CompositeeQuadVertex>> selected;
    // Works on a copy of the inspected objects, so the inspector's array is not held while corners
    // move. The cast leaves out inspected objects that are not corner vertices.
    for (const auto& o : CompositeeQuadVertex::sharedInspector()->inspectedObjects()->lockCreateArrayCopy())
        if (auto v = std::dynamic_pointer_cast<CompositeeQuadVertex>(o)) selected.push_back(v);
    // The key is turned into a pointer to a vertex method, null for a key that does not nudge. The
    // same method then runs on each selected corner, so the corners move together.
    const quadedit::Nudge nudge = quadedit::nudgeForKey(e.keyCode);
    if (selected.empty() || !nudge) return appservices::keyPressed(e);
    for (const auto& v : selected) ((*v).*nudge)();
    manager_->setSpritesNeedUpdate();
    setSpritesNeedUpdate(true);
}

void LayerGroupSpriteView::mouseDown(const ui::Event& e) {
    if (!deleted() && manager_->spritesNeedUpdate()) setSpritesNeedUpdate(true);  // hit-test a fresh layout
    KXSpriteView::mouseDown(e);
}

void LayerGroupSpriteView::mouseEntered(const ui::Event& e) {
    if (!deleted()) manager_->updateMouseoverQuadNameWithPoint(spritePointForEvent(e));
}

void LayerGroupSpriteView::mouseMoved(const ui::Event& e) { mouseEntered(e); }

void LayerGroupSpriteView::mouseExited(const ui::Event&) {
    if (!deleted()) manager_->updateMouseoverQuadForExit();
}

void LayerGroupSpriteView::zoomInUsed(Object*) {
    if (!deleted() && manager_->target()) manager_->zoomIn();
}

void LayerGroupSpriteView::zoomOutUsed(Object*) {
    if (!deleted() && manager_->target()) manager_->zoomOut();
}

gfx::Rect LayerGroupSpriteView::editorVisibleRect() const { return quadedit::visibleRectOf(*this); }

void LayerGroupSpriteView::editorNeedsRender() {
    WeakRef<LayerGroupSpriteView> weak = weakSelf<LayerGroupSpriteView>();
    // The block may run after the view has gone, so it captures a weak reference and tests
    // deleted() again when it runs.
    dispatch::asyncMainOrNow([weak] {
        if (auto v = weak.lock(); v && !v->deleted()) v->setNeedsDisplay(true);
    });
}

void LayerGroupSpriteView::editorPushZoom(float zoom) {
    WeakRef<LayerGroupSpriteView> weak = weakSelf<LayerGroupSpriteView>();
    dispatch::asyncMainOrNow([weak, zoom] {
        if (auto v = weak.lock(); v && !v->deleted()) {
            // The frame is resized first. The sprites are fitted to the frame, so both layout
            // flags are raised afterwards.
            quadedit::pushZoomToScrollView(*v, zoom);
            v->manager_->setSpritesNeedUpdate();
            v->setSpritesNeedUpdate(true);
        }
    });
}
