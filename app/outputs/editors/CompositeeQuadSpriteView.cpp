/*
 * Edits the four corners of a quad by dragging handles over the canvas area. Corners are stored in
 * canvas coordinates while sprites lie in view coordinates; updateSprites() computes the pair of
 * transforms between them and places the sprites, and the drag handlers use the inverse to get
 * back to the canvas. Mouse actions and keys change the vertices or which of them are inspected,
 * and the sprites follow in a later updateSprites() pass. A press on the background, a handle or a
 * bracket fills selectedVerticesOnMD_ for the drag, and the release empties it. generalInit() has
 * to come first, as it creates the sprites and that list.
 */
#include "app/outputs/editors/CompositeeQuadSpriteView.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "app/foundation/ground/AppServices.h"
#include "app/outputs/editors/LayerGroupSpriteManager.h"
#include "app/outputs/editors/QuadEditDrawing.h"
#include "app/outputs/editors/QuadSelection.h"
#include "app/render/services/CanvasDefaults.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
bool isPress(int type) { return type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick; }
}  // namespace

Ref<CompositeeQuadSpriteView> CompositeeQuadSpriteView::initWithFrame(const gfx::Rect& frame) {
    return makeView<CompositeeQuadSpriteView>(frame);
}

// Sprites made later at the top lie over earlier ones, so the order of calls in generalInit()
// fixes the stacking: background, canvas, quad outline, handles.
Ref<KXSprite> CompositeeQuadSpriteView::makeSprite(bool top, const gfx::Rect& r) {
    Ref<KXSpriteManager> m = spriteManager();
    Ref<KXSprite> s = top ? m->makeNewSpriteAtTopForRect(r) : m->makeNewSpriteAtBottomForRect(r);
    s->setDelegate(weakSelf<CompositeeQuadSpriteView>().lock());
    return s;
}

void CompositeeQuadSpriteView::generalInit() {
    LayerGroupSpriteManager::classInit();  // the snap setting, before the first drag
    KXSpriteView::generalInit();
    lastCanvasSize_ = CanvasDefaults::atStart().size;
    selectedVerticesOnMD_ = MutLockArray<CompositeeQuadVertex>::make();
    bgSprite_ = makeSprite(false, bounds());
    bgSprite_->setActionCallback(&CompositeeQuadSpriteView::bgSpriteAction);
    canvasSprite_ = makeSprite(true, bounds());
    canvasSprite_->setDrawCallback(&CompositeeQuadSpriteView::drawCanvasSprite);
    // A placeholder of one unit just outside the origin; updateSprites() gives the outline and the
    // handles their real place once there is a quad.
    quadSprite_ = makeSprite(true, gfx::Rect(-1, -1, 1, 1));
    quadSprite_->setDrawCallback(&CompositeeQuadSpriteView::drawQuadSprite);
    quadSprite_->setActionCallback(&CompositeeQuadSpriteView::quadSpriteAction);
    for (Ref<KXSprite>* h : {&topLeft_, &topRight_, &botLeft_, &botRight_}) {
        *h = makeSprite(true, gfx::Rect(-1, -1, 1, 1));
        (*h)->setDrawCallback(&CompositeeQuadSpriteView::drawHandleSprite);
        (*h)->setActionCallback(&CompositeeQuadSpriteView::handleSpriteAction);
    }
    redrawToken_ = quadedit::observeQuadColours(weakSelf<ui::View>());
    using Self = CompositeeQuadSpriteView;
    const std::tuple<Ref<ButtonUIObject>*, const char*, void (Self::*)(Object*)> buttons[] = {
        {&zoomInButton_, "Zoom In", &Self::zoomInUsed},
        {&zoomOutButton_, "Zoom Out", &Self::zoomOutUsed},
        {&resetButton_, "Reset", &Self::resetButtonUsed}};
    for (const auto& [slot, title, used] : buttons) {
        *slot = ButtonUIObject::make();
        (*slot)->setTitle(title);
        (*slot)->setTitle2(title);
        // The action may run later than the press, so it holds the view weakly and tests deleted()
        // again. The init capture used = used is there because a C++17 lambda cannot capture a
        // structured binding directly.
        bindModelAction(*slot, weakSelf<Self>().lock(), [used = used](Self& self, ButtonUIObject&) {
            WeakRef<Self> weak = self.weakSelf<Self>();
            dispatch::asyncMainOrNow([weak, used] {
                if (Ref<Self> v = weak.lock(); v && !v->deleted()) (v.get()->*used)(nullptr);
            });
        });
    }
}

void CompositeeQuadSpriteView::setButtonsDescription(const std::string& description) {
    for (const Ref<ButtonUIObject>& b : {zoomInButton_, zoomOutButton_, resetButton_})
        if (b) b->setUIItemDescription(description);
}

void CompositeeQuadSpriteView::prepareToBeDeleted() {
    if (deleted()) return;
    KXSpriteView::prepareToBeDeleted();
    if (selectedVerticesOnMD_) selectedVerticesOnMD_->lockRemoveAllObjects();
    if (redrawToken_) NotificationCenter::defaultCenter().removeObserver(redrawToken_);
    redrawToken_.reset();
    for (const Ref<ButtonUIObject>& b : {zoomInButton_, zoomOutButton_, resetButton_})
        if (b) b->prepareToBeDeleted();
}

void CompositeeQuadSpriteView::setLastCanvasSize(gfx::Size size) {
    // Comparing NaN with zero gives false, so only the isfinite() tests catch it. An unchanged
    // size leaves early and spares a redraw; a size of zero is accepted.
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 0 || size.height < 0 ||
        size == lastCanvasSize_)
        return;
    lastCanvasSize_ = size;
    _updateResizeRect();
    setSpritesNeedUpdate(true);
    setNeedsDisplay(true);
}

// Maps canvas points to the view; empty until updateSprites() has computed a fit. The copy is made
// under the lock, so a caller does not see a half-written transform.
std::optional<gfx::AffineTransform> CompositeeQuadSpriteView::trans() const {
    std::lock_guard lk(transLock_);
    return trans_;
}

std::optional<gfx::AffineTransform> CompositeeQuadSpriteView::invTrans() const {
    std::lock_guard lk(transLock_);
    return invTrans_;
}

// ---- layout

void CompositeeQuadSpriteView::updateSprites() {
    KXSpriteView::updateSprites();
    const Ref<CompositeeQuad> quad = compQuad();
    if (deleted() || !quad) return;
    const gfx::Size frame = this->frame().size, w = lastCanvasSize_;
    // A copy taken inside the lock, so that the sprites of this pass are placed with the same
    // transform and the mapping below needs no lock.
    std::optional<gfx::AffineTransform> t;
    {
        std::lock_guard lk(transLock_);
        const auto fit = quadedit::fitWithMargin(w, frame);
        trans_ = fit.trans;
        invTrans_ = fit.invTrans;
        t = trans_;
    }
    const gfx::Rect visible = quadedit::visibleRectOf(*this);
    // The zoom is read back from what is visible, so it stays right when the scroll view is zoomed
    // by other means: a frame 1600 wide with 400 visible gives 4. An empty visible rectangle is
    // left out, as it would divide by zero.
    if (visible.size.width > 0 && visible.size.height > 0)
        zoomFactor_ =
            quadedit::clampZoom(float(std::max(frame.width / visible.size.width, frame.height / visible.size.height)));
    bgSprite_->setRect(bounds());
    canvasSprite_->setRect(quadedit::mapRect(t, gfx::Rect(0, 0, w.width, w.height)));
    float v[8] = {};
    quad->copyVerticesToArray(v);
    // Same order as the x, y pairs in v, so k = 2 takes v[4] and v[5] for the top right. Going
    // round the edge instead of row by row keeps the sides of a plain rectangle from crossing.
    const Ref<KXSprite> order[4] = {botLeft_, botRight_, topRight_, topLeft_};
    gfx::Path outline;
    for (int k = 0; k < 4; ++k) {
        const gfx::Point p = quadedit::mapPoint(t, {v[2 * k], v[2 * k + 1]});
        order[k]->setRect(quadedit::handleRect(p));
        if (k == 0)
            outline.moveTo(p);
        else
            outline.lineTo(p);
    }
    outline.closePath();
    quadSprite_->setBezierPath(outline);
    _updateResizeRect();
    placeResizeSprites(t);
}

// Keeps four bracket sprites while there is a resize box and none otherwise. The slot number
// doubles as the quadedit::Bracket value, on which resizeSpriteAction() and drawResizeSprite()
// rely.
void CompositeeQuadSpriteView::placeResizeSprites(const std::optional<gfx::AffineTransform>& t) {
    Ref<KXSpriteManager> m = spriteManager();
    if (!m) return;
    if (resizeRect_ == gfx::Rect()) {
        // exchange() empties the slot as the sprite goes to the manager, so the next box makes a
        // new sprite instead of moving a removed one.
        for (auto& s : resizeSprites_)
            if (s) m->removeSprite(std::exchange(s, nullptr));
        return;
    }
    const auto rects = quadedit::bracketRects(quadedit::mapRect(t, resizeRect_));
    for (size_t i = 0; i < 4; ++i) {
        Ref<KXSprite>& s = resizeSprites_[i];
        if (!s) {
            s = makeSprite(true, rects[i]);
            s->setDrawCallback(&CompositeeQuadSpriteView::drawResizeSprite);
            s->setActionCallback(&CompositeeQuadSpriteView::resizeSpriteAction);
        } else {
            s->setRect(rects[i]);
            s->bringToFront();
        }
    }
}

void CompositeeQuadSpriteView::_pushSelectedVerticesToArray(
    const Ref<MutLockArray<CompositeeQuadVertex>>& array) const {
    const Ref<CompositeeQuad> quad = compQuad();
    if (deleted() || !quad || !array) return;
    for (const auto& v : quad->inspectedVertices()) array->lockAddObject(v);
}

// Recomputes the box round the inspected vertices, in canvas coordinates. It asks for a new pass
// only if the box differs, so the call from updateSprites() does not keep requesting further
// passes.
void CompositeeQuadSpriteView::_updateResizeRect() {
    auto selected = MutLockArray<CompositeeQuadVertex>::make();
    _pushSelectedVerticesToArray(selected);
    std::vector<gfx::Point> points;
    for (const auto& v : selected->lockCreateArrayCopy()) points.push_back(v->point());
    const gfx::Rect box = quadedit::resizeBoxForPoints(points);
    if (box == resizeRect_) return;
    resizeRect_ = box;
    setSpritesNeedUpdate(true);
    setNeedsDisplay(true);
}

void CompositeeQuadSpriteView::uninspectVertices() {
    if (auto quad = compQuad(); quad && !deleted()) quad->inspectVertexAtIndex(0);
}

// Takes the selection as it stands at the press. During the drag the list tells the rubber band
// what was selected before, the snapping which corners move along, and the resizing which ones to
// scale.
void CompositeeQuadSpriteView::refillPressSelection() {
    selectedVerticesOnMD_->lockRemoveAllObjects();
    _pushSelectedVerticesToArray(selectedVerticesOnMD_);
}

// ---- zoom and reset

void CompositeeQuadSpriteView::zoomIn() {
    if (!deleted()) _setZoom(quadedit::zoomStep(zoomFactor_, true));
}

void CompositeeQuadSpriteView::zoomOut() {
    if (!deleted()) _setZoom(quadedit::zoomStep(zoomFactor_, false));
}

void CompositeeQuadSpriteView::_setZoom(float zoom) {
    zoomFactor_ = quadedit::clampZoom(zoom);
    _pushZoomToView();
}

// zoomFactor_ is read when the task runs, not when it is queued, so several quick steps end with
// the latest value.
void CompositeeQuadSpriteView::_pushZoomToView() {
    if (deleted()) return;
    WeakRef<CompositeeQuadSpriteView> weak = weakSelf<CompositeeQuadSpriteView>();
    dispatch::asyncMainOrNow([weak] {
        if (auto v = weak.lock(); v && !v->deleted()) quadedit::pushZoomToScrollView(*v, v->zoomFactor_);
    });
}

// Fits the quad to the whole canvas and leaves the zoom alone. The resize box follows in
// updateSprites(), which the last line requests.
void CompositeeQuadSpriteView::resetButtonUsed(Object*) {
    const Ref<CompositeeQuad> quad = compQuad();
    if (deleted() || !quad) return;
    quad->setRect(gfx::Rect(0, 0, lastCanvasSize_.width, lastCanvasSize_.height));
    quad->bangDelegate();
    setSpritesNeedUpdate(true);
}

// ---- keys

void CompositeeQuadSpriteView::keyDown(const ui::Event& e) {
    if (deleted()) return;
    // This is a pointer to a member function of the vertex, null for keys that do not nudge, which
    // go on to the application. Each inspected vertex gets the same call, so several corners move
    // together.
    const quadedit::Nudge nudge = quadedit::nudgeForKey(e.keyCode);
    if (!nudge) return appservices::keyPressed(e);
    if (const Ref<CompositeeQuad> quad = compQuad())
        for (const auto& v : quad->inspectedVertices()) ((*v).*nudge)();
    setSpritesNeedUpdate(true);
}

// ---- mouse rules

Ref<CompositeeQuadVertex> CompositeeQuadSpriteView::vertexForHandle(const Ref<KXSprite>& sprite) const {
    const Ref<CompositeeQuad> quad = compQuad();
    if (!quad) return nullptr;
    if (sprite == topLeft_) return quad->topLeft();
    if (sprite == topRight_) return quad->topRight();
    if (sprite == botLeft_) return quad->botLeft();
    if (sprite == botRight_) return quad->botRight();
    return nullptr;
}

// Presses and drags on the background select by rubber band. A press without shift drops the old
// selection first, with shift it is kept, and refillPressSelection() has to come after that
// choice.
void CompositeeQuadSpriteView::bgSpriteAction(const Ref<KXSprite>& sprite) {
    const Ref<CompositeeQuad> quad = compQuad();
    if (deleted() || !sprite || !quad) return;
    const int type = sprite->lastActionType();
    const bool shift = sprite->mouseDownModifierFlags() & quadedit::kShiftMask;
    if (isPress(type)) {
        selectionRect_ = gfx::Rect();
        if (!shift) {
            CompositeeQuadVertex::uninspectAll();
            _updateResizeRect();
        }
        refillPressSelection();
    } else if (type == kKXSpriteMouseDragged) {
        selectionRect_ = quadedit::rubberBand(sprite->mouseDownCoords(), sprite->mouseDownDelta());
        bool changed = false;
        const Ref<KXSprite> handles[4] = {botLeft_, botRight_, topRight_, topLeft_};
        for (const auto& h : handles) {
            if (quadedit::bandStep(vertexForHandle(h), h->checkRect(selectionRect_), shift, selectedVerticesOnMD_))
                changed = true;
        }
        if (changed) _updateResizeRect();
        setNeedsDisplay(true);
    } else if (type == kKXSpriteMouseUp) {
        _updateResizeRect();
        // An all-zero rectangle is what drawRect() takes for no rubber band; the redraw requested
        // below removes the last one.
        selectionRect_ = gfx::Rect();
        selectedVerticesOnMD_->lockRemoveAllObjects();
        setNeedsDisplay(true);
    } else {
        selectedVerticesOnMD_->lockRemoveAllObjects();
    }
}

void CompositeeQuadSpriteView::quadSpriteAction(const Ref<KXSprite>& sprite) {
    const Ref<CompositeeQuad> quad = compQuad();
    if (deleted() || !sprite || !quad || !isPress(sprite->lastActionType())) return;
    quadedit::clickQuadOutline(quad, sprite->mouseDownModifierFlags() & quadedit::kShiftMask);
    _updateResizeRect();
}

void CompositeeQuadSpriteView::handleSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite || !compQuad()) return;
    // Stored at each action, so pressing or releasing the command key in the middle of a drag
    // takes effect at the next step.
    LayerGroupSpriteManager::setCommandFlag(modifierFlags() & quadedit::kCommandMask);
    const Ref<CompositeeQuadVertex> v = vertexForHandle(sprite);
    const int type = sprite->lastActionType();
    if (isPress(type)) {
        if (!v) return;
        // A true result ends the mouse session, so no drag follows this press and the corner stays
        // in place.
        if (quadedit::pressCorner(v, sprite->mouseDownModifierFlags() & quadedit::kShiftMask))
            spriteManager()->terminatePresentMouseSession();
        _updateResizeRect();
        refillPressSelection();
    } else if (type == kKXSpriteMouseDragged) {
        // The command key inverts the setting: on with the key held gives no snapping, off with
        // the key held gives snapping.
        const bool snapping = LayerGroupSpriteManager::snapGlobal() != LayerGroupSpriteManager::commandFlag();
        std::vector<gfx::Point> candidates;
        if (snapping)
            for (const auto& h : {topLeft_, topRight_, botLeft_, botRight_}) {
                if (h == sprite) continue;
                const auto hv = vertexForHandle(h);
                // Corners selected at the press move with the drag and would be moving targets, so
                // only the others are offered.
                if (hv && !quadedit::holds(selectedVerticesOnMD_, hv)) candidates.push_back(h->rect().origin);
            }
        const gfx::Rect handle = sprite->rect();
        const gfx::Point p =
            quadedit::dragHandleOrigin(handle, sprite->mouseDownDelta(), canvasSprite_->rect(), snapping, candidates);
        // p is the handle's origin, but the vertex lies at its centre: a handle of 10 by 10 at
        // (95, 45) stands for (100, 50) in the view, which is then mapped to the canvas.
        const gfx::Point target =
            quadedit::mapPoint(invTrans(), {p.x + handle.size.width / 2, p.y + handle.size.height / 2});
        if (v) {
            const gfx::Point at = v->point();
            // The inspected vertices move by the step that brings this one onto the target: from
            // (100, 100) to (110, 95) the step is (10, -5), so their distances from each other
            // stay.
            CompositeeQuadVertex::moveInspectedVertices({target.x - at.x, target.y - at.y});
            // The next drag step starts from this rectangle, so it is set now and not left to
            // updateSprites().
            sprite->setRect(gfx::Rect(p, handle.size));
            setSpritesNeedUpdate(true);
        }
        _updateResizeRect();
    } else {
        if (type == kKXSpriteMouseUp) _updateResizeRect();
        selectedVerticesOnMD_->lockRemoveAllObjects();
    }
}

void CompositeeQuadSpriteView::resizeSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    const int type = sprite->lastActionType();
    if (isPress(type)) return refillPressSelection();
    if (type == kKXSpriteMouseUp) return selectedVerticesOnMD_->lockRemoveAllObjects();
    if (type != kKXSpriteMouseDragged) return;
    const auto it = std::find(resizeSprites_.begin(), resizeSprites_.end(), sprite);
    if (it == resizeSprites_.end()) return;
    const gfx::Rect from = resizeRect_;
    const auto t = trans();
    const gfx::Rect to =
        quadedit::resizeStep(from, quadedit::Bracket(it - resizeSprites_.begin()), sprite->mouseDownDelta(),
                             sprite->mouseDownModifierFlags() & quadedit::kShiftMask, lastCanvasSize_, t, invTrans());
    if (to == from) return;
    quadedit::scaleVertices(selectedVerticesOnMD_, from, to);
    resizeRect_ = to;
    placeResizeSprites(t);  // the brackets follow at once, so the next step's delta is relative
    setSpritesNeedUpdate(true);
}

// ---- drawing

void CompositeeQuadSpriteView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    KXSpriteView::drawRect(dirty, ctx);
    // Drawn after the base class, so the rubber band lies over the sprites.
    if (!deleted() && !(selectionRect_ == gfx::Rect())) quadedit::fillRubberBand(ctx, selectionRect_);
}

void CompositeeQuadSpriteView::formatSupplierMayHaveChanged() {
    if (deleted()) return;
    theme_ = quadedit::editorTheme(*this);
    quadedit::applyTheme(*this, theme_);
    views::passFormatSupplierChange(this);
}

void CompositeeQuadSpriteView::drawCanvasSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    quadedit::fillEditorCanvas(*ctx, sprite->rect(), theme_.canvasFill);
    if (compQuad() && lastCanvasSize_.width <= 0)
        KXLog("\t\terr: bailing, lastCanvasSize was %f x %f", lastCanvasSize_.width, lastCanvasSize_.height);
}

void CompositeeQuadSpriteView::drawQuadSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    auto path = sprite->copyBezierPath();
    if (!path) return;
    ctx->setStrokeColor(quadedit::quadColorOr("vertexColor", ui::Color::blackColor()));
    ctx->setLineWidth(1);
    ctx->stroke(*path);
}

void CompositeeQuadSpriteView::drawHandleSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    const auto v = vertexForHandle(sprite);
    if (deleted() || !ctx || !v) return;
    ctx->setFillColor(v->inspected() ? quadedit::quadColorOr("inspVertexColor", ui::Color::redColor())
                                     : quadedit::quadColorOr("vertexColor", ui::Color::blackColor()));
    ctx->fillRect(sprite->rect());
}

// The sprite's slot decides which bracket shape is drawn; a sprite no longer in a slot draws
// nothing.
void CompositeeQuadSpriteView::drawResizeSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    const auto it = std::find(resizeSprites_.begin(), resizeSprites_.end(), sprite);
    if (deleted() || !ctx || it == resizeSprites_.end()) return;
    quadedit::fillBracket(*ctx, sprite->rect(), quadedit::Bracket(it - resizeSprites_.begin()),
                          quadedit::quadColorOr("inspVertexColor", ui::Color::redColor()));
}
