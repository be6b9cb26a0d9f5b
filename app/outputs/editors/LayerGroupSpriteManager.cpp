/*
 * Shows a layer group's corners as draggable sprites and turns mouse actions on them into
 * selections, moves and scalings of quad vertices. Changes mark spritesNeedUpdate_, and a later
 * layout rebuilds the sprites from the target's sublayers, reusing those whose layer name and mode
 * are unchanged. Which corners are selected lives in the vertices themselves as their inspected
 * state; selectedVerticesOnMD_ is a snapshot taken at each press, against which the rest of that
 * drag works. editLock_ is the outer lock for layout and actions, taken before the short-lived
 * locks on the dictionaries, rectangles, transforms and mouse-over state.
 */
#include "app/outputs/editors/LayerGroupSpriteManager.h"

#include <algorithm>
#include <cmath>

#include "app/outputs/editors/QuadEditDrawing.h"
#include "app/outputs/editors/QuadSelection.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/gfx/Context.h"

namespace {
// Both flags are shared by every manager in the process, and being atomic they are read without
// taking a lock.
std::atomic<bool> gSnapGlobal{true};
std::atomic<bool> gCommandFlag{false};

// Indexed by place in a layer's sprite array, not by the index in userInfo. Place 0 is the outline
// and adds nothing; places 1 to 4 are the handles, so vertex index 1 sits at place 2 and reads "
// BR".
constexpr const char* kCornerSuffix[5] = {"", " BL", " BR", " TR", " TL"};

bool isPress(int type) { return type == kKXSpriteMouseDown || type == kKXSpriteDoubleClick; }

// Returns the corners in the order vertexAtIndex uses: bottom left, bottom right, top right, top
// left. Walking them in this order gives the outline without crossing edges. A layer without quad
// mode, or without a quad, uses its rectangle: origin (10, 20) and size 100 by 50 give (10, 20),
// (110, 20), (110, 70), (10, 70).
std::array<gfx::Point, 4> cornersOf(const QuadEditTarget::Sublayer& layer) {
    if (layer.quadMode && layer.quad) {
        float v[8] = {};
        layer.quad->copyVerticesToArray(v);
        return {gfx::Point{v[0], v[1]}, {v[2], v[3]}, {v[4], v[5]}, {v[6], v[7]}};
    }
    const gfx::Rect& r = layer.layerRect;
    return {gfx::Point{r.origin.x, r.origin.y},
            {r.origin.x + r.size.width, r.origin.y},
            {r.origin.x + r.size.width, r.origin.y + r.size.height},
            {r.origin.x, r.origin.y + r.size.height}};
}
}  // namespace

void LayerGroupSpriteManager::classInit() {
    // The stored preference is read once per process; with nothing stored, snapping stays on.
    static std::once_flag once;
    std::call_once(once, [] {
        const Value v = UserDefaults::standard().objectForKey("layerGroupSpriteManagerSnapGlobal");
        if (!v.isNull()) gSnapGlobal = v.toBool(true);
    });
}

bool LayerGroupSpriteManager::snapGlobal() {
    classInit();
    return gSnapGlobal.load();
}

void LayerGroupSpriteManager::setSnapGlobal(bool on) {
    // The stored value has to be loaded first. Otherwise the first later call of classInit would
    // overwrite the value set here. The new value is kept in memory only; this method does not
    // write it to the user defaults.
    classInit();
    gSnapGlobal = on;
}

bool LayerGroupSpriteManager::commandFlag() { return gCommandFlag.load(); }

void LayerGroupSpriteManager::setCommandFlag(bool on) { gCommandFlag = on; }

LayerGroupSpriteManager::LayerGroupSpriteManager()
    : selectedVerticesOnMD_(MutLockArray<CompositeeQuadVertex>::make()) {}

// Builds the two sprites that exist for the manager's whole life. Layer sprites and resize
// brackets come later from layOut, so the unit rectangles here only hold until the first layout.
Ref<LayerGroupSpriteManager> LayerGroupSpriteManager::make() {
    classInit();
    auto m = makeObject<LayerGroupSpriteManager>();
    m->bgSprite_ = m->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
    m->canvasSprite_ = m->makeNewSpriteAtTopForRect(gfx::Rect(0, 0, 1, 1));
    for (const auto& s : {m->bgSprite_, m->canvasSprite_}) {
        s->setDelegate(m);
        s->setDropFromMultiSpriteActions(true);
    }
    m->bgSprite_->setActionCallback(&LayerGroupSpriteManager::bgSpriteAction);
    m->canvasSprite_->setDrawCallback(&LayerGroupSpriteManager::drawCanvasSprite);
    // White text on half-transparent black, built afresh when the text changes.
    m->mouseoverGLLabel_ = FontAtlasLabel::initWithString("", "Lucida Grande", 12);
    m->mouseoverGLLabel_->setCacheAsVBO(false);
    m->mouseoverGLLabel_->setTextColor(1, 1, 1, 1);
    m->mouseoverGLLabel_->setBGColor(0, 0, 0, 0.5);
    m->mouseoverGLLabel_->setStrokeColor(0, 0, 0, 0);
    m->mouseoverGLLabel_->setPadding({0, 0});
    m->mouseoverGLLabel_->setLocalToBackingBoundsMultiplier(1.0);
    m->mouseoverGLLabel_->setAntialias(true);
    return m;
}

void LayerGroupSpriteManager::prepareToBeDeleted() {
    if (deleted()) return;
    // Waits for a layout or mouse action in progress, so the sprites and dictionaries are not
    // emptied underneath it. The smaller locks are then taken one after another, not nested in
    // each other.
    std::lock_guard edit(editLock_);
    KXSpriteManager::prepareToBeDeleted();
    selectedVerticesOnMD_->lockRemoveAllObjects();
    {
        std::unique_lock lk(dictLock_);
        quadDict_.clear();
        rectDict_.clear();
    }
    {
        std::lock_guard lk(rectLock_);
        resizeSprites_ = {};
    }
    std::lock_guard lk(mouseoverLock_);
    mouseoverSprite_.reset();
    mouseoverText_.reset();
    if (mouseoverGLLabel_) mouseoverGLLabel_->setString("");
}

void LayerGroupSpriteManager::setTarget(const std::shared_ptr<QuadEditTarget>& target) {
    std::lock_guard edit(editLock_);
    target_ = target;
    // Only marks the layout as out of date. The sprites still describe the previous target until
    // updateSprites, tryUpdateSprites or another layout runs.
    spritesNeedUpdate_ = true;
}

std::shared_ptr<QuadEditTarget> LayerGroupSpriteManager::target() const {
    std::lock_guard edit(editLock_);
    return target_;
}

void LayerGroupSpriteManager::setMyView(const std::shared_ptr<QuadEditorHost>& host) {
    std::lock_guard edit(editLock_);
    myView_ = host;
}

bool LayerGroupSpriteManager::setLastGroupSize(gfx::Size size) {
    // Returns true only when the size really changed. Infinite and NaN sizes are refused before
    // they can reach the transforms.
    if (deleted() || !std::isfinite(size.width) || !std::isfinite(size.height)) return false;
    std::lock_guard edit(editLock_);
    if (size == lastGroupSize_) return false;
    lastGroupSize_ = size;
    // This takes editLock_ again on the same thread, through _pushSelectedVerticesToArray, so
    // editLock_ has to stay a recursive mutex.
    _updateResizeRect();
    spritesNeedUpdate_ = true;
    return true;
}

gfx::Size LayerGroupSpriteManager::lastGroupSize() const {
    std::lock_guard edit(editLock_);
    return lastGroupSize_;
}

std::optional<gfx::AffineTransform> LayerGroupSpriteManager::trans() const {
    std::lock_guard lk(transLock_);
    return trans_;
}

std::optional<gfx::AffineTransform> LayerGroupSpriteManager::invTrans() const {
    std::lock_guard lk(transLock_);
    return invTrans_;
}

void LayerGroupSpriteManager::setHandleSizes(quadedit::HandleSizes sizes) {
    // Both sizes must be finite and positive, otherwise neither is stored.
    if (!std::isfinite(sizes.hit) || !std::isfinite(sizes.drawn) || sizes.hit <= 0 || sizes.drawn <= 0) return;
    // The exchanges hand back the previous sizes, so setting the same values again does not
    // trigger a layout.
    const double hit = hitHandleSize_.exchange(sizes.hit), drawn = drawnHandleSize_.exchange(sizes.drawn);
    if (hit != sizes.hit || drawn != sizes.drawn) spritesNeedUpdate_ = true;
}

quadedit::HandleSizes LayerGroupSpriteManager::handleSizes() const {
    return {hitHandleSize_.load(), drawnHandleSize_.load()};
}

gfx::Rect LayerGroupSpriteManager::drawnHandleRect(const gfx::Rect& hit) const {
    return quadedit::drawnHandleRect(hit, drawnHandleSize_.load(), canvasSprite_->rect());
}

gfx::Rect LayerGroupSpriteManager::resizeRect() const {
    std::lock_guard lk(rectLock_);
    return resizeRect_;
}

gfx::Rect LayerGroupSpriteManager::selectionRect() const {
    std::lock_guard lk(rectLock_);
    return selectionRect_;
}

std::array<Ref<KXSprite>, 4> LayerGroupSpriteManager::resizeSprites() const {
    std::lock_guard lk(rectLock_);
    return resizeSprites_;
}

Ref<LayerGroupSpriteManager::SpriteArray> LayerGroupSpriteManager::quadSpriteArrayForLayer(
    const std::string& name) const {
    // Gives null after deletion, for an unknown name and for a layer that is currently in
    // rectangle mode. The array holds the outline first and then the four handles.
    if (deleted()) return nullptr;
    std::shared_lock lk(dictLock_);
    auto it = quadDict_.find(name);
    return it == quadDict_.end() ? nullptr : it->second;
}

Ref<LayerGroupSpriteManager::SpriteArray> LayerGroupSpriteManager::rectSpriteArrayForLayer(
    const std::string& name) const {
    if (deleted()) return nullptr;
    std::shared_lock lk(dictLock_);
    auto it = rectDict_.find(name);
    return it == rectDict_.end() ? nullptr : it->second;
}

std::vector<std::string> LayerGroupSpriteManager::quadLayerNames() const {
    std::shared_lock lk(dictLock_);
    std::vector<std::string> out;
    for (const auto& [name, _] : quadDict_) out.push_back(name);
    return out;
}

std::vector<std::string> LayerGroupSpriteManager::rectLayerNames() const {
    std::shared_lock lk(dictLock_);
    std::vector<std::string> out;
    for (const auto& [name, _] : rectDict_) out.push_back(name);
    return out;
}

Ref<CompositeeQuadVertex> LayerGroupSpriteManager::vertexAtIndex(const Ref<CompositeeQuad>& quad, int64_t index) {
    // The outline sprite carries index -1, so it falls to the default case and yields null, as
    // does a missing quad. Callers rely on that null instead of checking the range themselves.
    if (!quad) return nullptr;
    switch (index) {
        case 0: return quad->botLeft();
        case 1: return quad->botRight();
        case 2: return quad->topRight();
        case 3: return quad->topLeft();
        default: return nullptr;
    }
}

void LayerGroupSpriteManager::requestRender() const {
    if (auto host = myView_.lock()) host->editorNeedsRender();
}

// ---- layout

void LayerGroupSpriteManager::updateSprites() {
    std::lock_guard edit(editLock_);
    layOut();
}

// Finds the sprites under the point while no layout can be moving them, then releases editLock_
// before delivering, since the sprite actions take that lock themselves.
bool LayerGroupSpriteManager::pressAt(int type, gfx::Point p, uint32_t modifierFlags) {
    std::vector<Ref<KXSprite>> hit;
    {
        std::lock_guard edit(editLock_);
        hit = spritesForPress(p);
    }
    return deliverPress(hit, type, p, modifierFlags);
}

bool LayerGroupSpriteManager::tryUpdateSprites() {
    // The result tells whether the sprites on hand are up to date. It is false when another thread
    // holds editLock_, and also when layOut gave up early, for instance without an editable
    // target, because the flag then stays set.
    if (!spritesNeedUpdate_.load()) return true;
    std::unique_lock edit(editLock_, std::try_to_lock);
    if (!edit.owns_lock()) return false;  // a mouse action is under way: draw the last layout
    layOut();
    return !spritesNeedUpdate_.load();
}

// Creates the outline and four handles for one layer. The outline is made first, and each sprite
// is added at the top, so the handles start above it.
Ref<LayerGroupSpriteManager::SpriteArray> LayerGroupSpriteManager::makeLayerSprites(const std::string& name) {
    auto array = SpriteArray::make();
    auto self = weakSelf<LayerGroupSpriteManager>().lock();
    for (int64_t k = 0; k < 5; ++k) {
        // The rectangle is a placeholder outside the canvas; layOut gives the sprite its real
        // place straight after this method returns.
        Ref<KXSprite> s = makeNewSpriteAtTopForRect(gfx::Rect(-1, -1, 1, 1));
        if (!s) break;
        s->setDelegate(self);
        // Actions find their layer again by name instead of keeping a pointer, so they see the
        // target's current state. The index runs from -1 for the outline to 3 for the top-left
        // handle.
        s->setUserInfo(Value::dictionary({{"layerName", Value(name)}, {"index", Value(k - 1)}}));
        if (k == 0) {
            s->setDrawCallback(&LayerGroupSpriteManager::drawQuad);
            s->setActionCallback(&LayerGroupSpriteManager::quadAction);
            s->setDropFromMultiSpriteActions(true);
        } else {
            s->setDrawCallback(&LayerGroupSpriteManager::drawHandle);
            s->setActionCallback(&LayerGroupSpriteManager::handleAction);
        }
        array->addObject(s);
    }
    return array;
}

// Must run with editLock_ held, since it reads target_, lastGroupSize_ and myView_ directly.
// Returning early leaves the old sprites and spritesNeedUpdate_ as they are, so a later call tries
// again.
void LayerGroupSpriteManager::layOut() {
    if (deleted() || !target_ || !target_->editable()) return;
    const auto subs = target_->sublayers();
    if (!subs) return;
    const gfx::Size g = lastGroupSize_;
    const double handleSize = hitHandleSize_.load();
    const auto host = myView_.lock();
    std::optional<gfx::AffineTransform> t;
    {
        std::lock_guard lk(transLock_);
        if (host) {
            const gfx::Size frame = host->editorFrameSize();
            const auto fit = quadedit::fitWithMargin(g, frame);
            trans_ = fit.trans;
            invTrans_ = fit.invTrans;
            const gfx::Rect visible = host->editorVisibleRect();
            // Takes the zoom back from what the host really shows. A frame of 800 by 600 with 400
            // by 200 visible gives ratios 2 and 3, and the larger, 3, goes through clampZoom. An
            // empty visible rectangle would divide by zero, so the old zoom is kept then.
            if (visible.size.width > 0 && visible.size.height > 0)
                zoomFactor_ = quadedit::clampZoom(
                    float(std::max(frame.width / visible.size.width, frame.height / visible.size.height)));
        } else {
            // Without a host, view and canvas coordinates are the same.
            trans_ = gfx::AffineTransform::identity();
            invTrans_ = gfx::AffineTransform::identity();
        }
        t = trans_;
    }
    // Without a host the background reaches one canvas size beyond each side: 1920 by 1080 gives
    // origin (-1920, -1080) and size 5760 by 3240.
    bgSprite_->setRect(host ? host->editorBounds() : gfx::Rect(-g.width, -g.height, 3 * g.width, 3 * g.height));
    canvasSprite_->setRect(quadedit::mapRect(t, gfx::Rect(0, 0, g.width, g.height)));

    std::map<std::string, Ref<SpriteArray>> oldQuad, oldRect, newQuad, newRect;
    {
        std::unique_lock lk(dictLock_);
        // The old arrays move into local maps. Each layer found again is taken out of them below,
        // so whatever is left at the end belongs to layers that vanished or switched between quad
        // and rectangle mode.
        oldQuad.swap(quadDict_);
        oldRect.swap(rectDict_);
    }
    // Goes backwards because each layer is brought to the front in turn, which leaves the first
    // sublayer on top.
    for (auto it = subs->rbegin(); it != subs->rend(); ++it) {
        const QuadEditTarget::Sublayer& layer = *it;
        if (layer.name.empty()) continue;
        auto& old = layer.quadMode ? oldQuad : oldRect;
        auto& fresh = layer.quadMode ? newQuad : newRect;
        Ref<SpriteArray> array;
        // Reusing the sprites, not just their positions, keeps a sprite that is being dragged
        // alive across a layout.
        if (auto found = old.find(layer.name); found != old.end()) {
            array = found->second;
            old.erase(found);
            for (const auto& s : array->lockCreateArrayCopy()) s->bringToFront();
        } else {
            array = makeLayerSprites(layer.name);
        }
        fresh[layer.name] = array;
        const auto corners = cornersOf(layer);
        gfx::Path outline;
        array->readLocked([&] {
            for (size_t k = 0; k < 4; ++k) {
                const gfx::Point p = quadedit::mapPoint(t, corners[k]);
                // Place k + 1 belongs to corner k, because the outline takes place 0. The null
                // checks cover an array that makeLayerSprites left short.
                if (auto h = array->objectAtIndex(long(k + 1))) h->setRect(quadedit::handleRect(p, handleSize));
                if (k == 0)
                    outline.moveTo(p);
                else
                    outline.lineTo(p);
            }
            outline.closePath();
            if (auto body = array->objectAtIndex(0)) body->setBezierPath(outline);
        });
    }
    // Puts every outline behind all handles, so a large quad cannot cover another layer's corners.
    // With sublayers A and B, the order from the front becomes handles of A, handles of B, outline
    // of A, outline of B.
    for (const auto& layer : *subs) {
        if (layer.name.empty()) continue;
        const auto& dict = layer.quadMode ? newQuad : newRect;
        if (auto it = dict.find(layer.name); it != dict.end())
            if (auto body = it->second->lockObjectAtIndex(0)) body->sendToBack();
    }
    {
        std::unique_lock lk(dictLock_);
        quadDict_ = std::move(newQuad);
        rectDict_ = std::move(newRect);
    }
    // The box has to be current before the brackets are placed from it. They are brought to the
    // front after the handles and so end up above them.
    _updateResizeRect();
    placeResizeSprites(t);
    // The background goes last, which puts it behind the canvas, and both behind the outlines.
    canvasSprite_->sendToBack();
    bgSprite_->sendToBack();
    // Cleared only here, because _updateResizeRect above sets the flag again whenever the box
    // changed, although the brackets have already been placed for the new box.
    spritesNeedUpdate_ = false;
    std::vector<Ref<KXSprite>> gone;
    // The leftover sprites are removed after the new dictionaries are in place, so a lookup no
    // longer returns an array whose sprites are being removed.
    for (auto* old : {&oldQuad, &oldRect})
        for (const auto& [_, array] : *old)
            for (const auto& s : array->lockCreateArrayCopy()) gone.push_back(s);
    removeSpritesFromArray(gone);
}

// Makes, moves or removes the four brackets to match resizeRect_, where a default rectangle means
// there is no box. It works on a copy of the sprite array and stores it at the end, so rectLock_
// is not held while sprites are added or removed.
void LayerGroupSpriteManager::placeResizeSprites(const std::optional<gfx::AffineTransform>& t) {
    const gfx::Rect box = resizeRect();
    auto sprites = resizeSprites();
    if (box == gfx::Rect()) {
        std::vector<Ref<KXSprite>> old;
        for (auto& s : sprites)
            if (s) old.push_back(std::exchange(s, nullptr));
        {
            std::lock_guard lk(rectLock_);
            resizeSprites_ = sprites;
        }
        removeSpritesFromArray(old);
        return;
    }
    const auto rects = quadedit::bracketRects(quadedit::mapRect(t, box));
    auto self = weakSelf<LayerGroupSpriteManager>().lock();
    for (size_t i = 0; i < 4; ++i) {
        Ref<KXSprite>& s = sprites[i];
        // An existing bracket is moved, not replaced. resizeSpriteAction recognises the dragged
        // sprite by its place in this array, so a replacement in the middle of a drag would end
        // the resizing.
        if (!s) {
            s = makeNewSpriteAtTopForRect(rects[i]);
            if (!s) return;
            s->setDelegate(self);
            s->setDrawCallback(&LayerGroupSpriteManager::drawResizeSprite);
            s->setActionCallback(&LayerGroupSpriteManager::resizeSpriteAction);
        } else {
            s->setRect(rects[i]);
            s->bringToFront();
        }
    }
    std::lock_guard lk(rectLock_);
    resizeSprites_ = sprites;
}

// ---- selection

void LayerGroupSpriteManager::_pushSelectedVerticesToArray(const Ref<MutLockArray<CompositeeQuadVertex>>& array) const {
    // Appends without clearing, so a caller that wants only the current selection must empty the
    // array first, as refillPressSelection does. Nothing is added without an editable target.
    if (deleted() || !array) return;
    std::shared_ptr<QuadEditTarget> target;
    {
        std::lock_guard edit(editLock_);
        // The target is copied under the lock and its sublayers are read after the lock is
        // released; the shared pointer keeps it alive meanwhile.
        target = target_;
    }
    if (!target || !target->editable()) return;
    if (auto subs = target->sublayers())
        for (const auto& layer : *subs)
            if (layer.quad)
                for (const auto& v : layer.quad->inspectedVertices()) array->lockAddObject(v);
}

void LayerGroupSpriteManager::_updateResizeRect() {
    // Recomputes the box from the points of the selected vertices, in canvas coordinates. Call it
    // after anything that changes the selection or moves a selected corner.
    auto selected = MutLockArray<CompositeeQuadVertex>::make();
    _pushSelectedVerticesToArray(selected);
    std::vector<gfx::Point> points;
    for (const auto& v : selected->lockCreateArrayCopy()) points.push_back(v->point());
    const gfx::Rect box = quadedit::resizeBoxForPoints(points);
    {
        std::lock_guard lk(rectLock_);
        // An unchanged box requests neither layout nor rendering. This also keeps the call from
        // layOut from asking for a new frame each time.
        if (box == resizeRect_) return;
        resizeRect_ = box;
    }
    spritesNeedUpdate_ = true;
    requestRender();
}

void LayerGroupSpriteManager::uninspectVertices() {
    if (deleted()) return;
    auto target = this->target();
    if (!target) return;
    if (auto subs = target->sublayers())
        for (const auto& layer : *subs)
            if (layer.quad) layer.quad->inspectVertexAtIndex(0);
}

void LayerGroupSpriteManager::refillPressSelection() {
    // Freezes the selection for the coming drag. Snapping, rubber bands and resizing compare with
    // this snapshot while the live selection may change.
    selectedVerticesOnMD_->lockRemoveAllObjects();
    _pushSelectedVerticesToArray(selectedVerticesOnMD_);
}

// ---- mouse-over

void LayerGroupSpriteManager::updateMouseoverQuadNameWithPoint(gfx::Point p) {
    if (deleted()) return;
    Ref<KXSprite> hit;
    spriteArray()->readLocked([&] {
        // Stops at the first visible, unlocked sprite that contains the point, so the order of the
        // sprite array decides between overlapping ones.
        for (const auto& s : spriteArray()->array())
            if (!s->locked() && !s->hidden() && s->checkPoint(p)) {
                hit = s;
                break;
            }
    });
    std::optional<std::string> text;
    if (hit) {
        const std::string name = hit->userInfo()["layerName"].asString();
        // The background and canvas sprites carry no layer name and are in neither dictionary, so
        // hovering over them leaves the text unset.
        Ref<SpriteArray> array = quadSpriteArrayForLayer(name);
        if (!array) array = rectSpriteArrayForLayer(name);
        long pos = kNotFound;
        if (array) array->readLocked([&] { pos = array->indexOfIdenticalPtr(hit); });
        // The bounds check also rejects kNotFound before it can index the suffixes. For a layer
        // named "Cam", the outline at place 0 gives "Cam" and the handle at place 3 gives "Cam
        // TR".
        if (pos >= 0 && pos <= 4) text = name + kCornerSuffix[pos];
    }
    {
        std::lock_guard lk(mouseoverLock_);
        mouseoverSprite_ = hit;
        mouseoverPoint_ = p;
        mouseoverText_ = text;
        mouseoverGLLabel_->setString(text.value_or(""));
    }
    requestRender();
}

void LayerGroupSpriteManager::clearMouseover(bool render) {
    {
        std::lock_guard lk(mouseoverLock_);
        mouseoverSprite_.reset();
        mouseoverText_.reset();
        mouseoverGLLabel_->setString("");
    }
    if (render) requestRender();
}

void LayerGroupSpriteManager::updateMouseoverQuadForExit() { clearMouseover(true); }

Ref<KXSprite> LayerGroupSpriteManager::mouseoverSprite() const {
    std::lock_guard lk(mouseoverLock_);
    return mouseoverSprite_.lock();
}

std::optional<std::string> LayerGroupSpriteManager::mouseoverText() const {
    std::lock_guard lk(mouseoverLock_);
    return mouseoverText_;
}

gfx::Point LayerGroupSpriteManager::mouseoverPoint() const {
    std::lock_guard lk(mouseoverLock_);
    return mouseoverPoint_;
}

// ---- zoom

void LayerGroupSpriteManager::zoomIn() { _setZoom(quadedit::zoomStep(zoomFactor_.load(), true)); }

void LayerGroupSpriteManager::zoomOut() { _setZoom(quadedit::zoomStep(zoomFactor_.load(), false)); }

void LayerGroupSpriteManager::_setZoom(float zoom) {
    // The limited value is stored first and then passed to the host. The next layout computes the
    // factor anew from the host's visible rectangle, so the host has the last word.
    zoomFactor_ = quadedit::clampZoom(zoom);
    if (deleted()) return;
    if (auto host = myView_.lock()) host->editorPushZoom(zoomFactor_.load());
}

// ---- actions

std::optional<LayerGroupSpriteManager::Lookup> LayerGroupSpriteManager::lookUp(const Ref<KXSprite>& sprite,
                                                                               bool needIndex) const {
    // Needs editLock_ held for target_. The sprite may be older than the target's latest state, so
    // a layer that has disappeared or has no quad gives nullopt, and the action then does nothing.
    if (!target_) return std::nullopt;
    const Value info = sprite->userInfo();
    if (!info["layerName"].isString() || (needIndex && !info["index"].isNumber())) return std::nullopt;
    auto layer = target_->sublayerNamed(info["layerName"].asString());
    if (!layer || !layer->quad) return std::nullopt;
    return Lookup{*layer, info["index"].toInt(-1)};
}

void LayerGroupSpriteManager::handleAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    clearMouseover(false);
    std::lock_guard edit(editLock_);
    const auto found = lookUp(sprite, true);
    if (!found) return;
    const auto host = myView_.lock();
    // With a host the keys are read as they are now, so pressing or releasing command during a
    // drag takes effect at the next step. Without one, the keys held at the press count.
    const uint32_t flags = host ? host->editorModifierFlags() : sprite->mouseDownModifierFlags();
    setCommandFlag(flags & quadedit::kCommandMask);
    const Ref<CompositeeQuadVertex> v = vertexAtIndex(found->layer.quad, found->index);
    const int type = sprite->lastActionType();
    if (isPress(type)) {
        if (quadedit::pressCorner(v, sprite->mouseDownModifierFlags() & quadedit::kShiftMask))
            terminatePresentMouseSession();
        // The box and the snapshot are taken after pressCorner, since the press itself may change
        // the selection.
        _updateResizeRect();
        refillPressSelection();
    } else if (type == kKXSpriteMouseDragged) {
        const auto it = invTrans();
        // Command inverts the global setting: with snapping on it turns it off for this step, and
        // with snapping off it turns it on.
        const bool snapping = snapGlobal() != commandFlag();
        const gfx::Rect handle = sprite->rect();
        const gfx::Point p =
            quadedit::dragHandleOrigin(handle, sprite->mouseDownDelta(), canvasSprite_->rect(), snapping,
                                       snapping ? snapCandidates(found->layer.name) : std::vector<gfx::Point>{});
        // The corner lies at the centre of its handle, not at its origin. A handle at (95, 45) of
        // size 10 by 10 stands for the view point (100, 50), which is then mapped back to the
        // canvas.
        const gfx::Point targetPoint =
            quadedit::mapPoint(it, {p.x + handle.size.width / 2, p.y + handle.size.height / 2});
        if (v) {
            const gfx::Point at = v->point();
            // All selected corners move by the same offset, the one that brings the dragged corner
            // to its target. With that corner at (100, 50) and a target of (120, 60), each moves
            // by (20, 10).
            CompositeeQuadVertex::moveInspectedVertices({targetPoint.x - at.x, targetPoint.y - at.y});
            // The dragged handle is moved at once because the next step starts from its rectangle,
            // perhaps before a layout has run. The other handles follow with that layout.
            sprite->setRect(gfx::Rect(p, handle.size));
            spritesNeedUpdate_ = true;
        }
        _updateResizeRect();
        if (host) host->editorAutoscroll();
        requestRender();
    } else {
        // The snapshot is dropped at the end of the drag, and also for any other action type, so
        // it does not reach into the next one.
        if (type == kKXSpriteMouseUp) _updateResizeRect();
        selectedVerticesOnMD_->lockRemoveAllObjects();
    }
}

std::vector<gfx::Point> LayerGroupSpriteManager::snapCandidates(const std::string& draggedLayer) const {
    // Collects handle origins, not centres, as dragHandleOrigin also works with origins; handles
    // of equal size have matching corners exactly when their origins match. The positions are
    // those of the last layout.
    std::vector<gfx::Point> out;
    const auto subs = target_ ? target_->sublayers() : std::nullopt;
    if (!subs) return out;
    std::map<std::string, Ref<CompositeeQuad>> quads;
    for (const auto& s : *subs) quads[s.name] = s.quad;
    std::map<std::string, Ref<SpriteArray>> quadDict, rectDict;
    {
        // Copying the maps lets the walk below run without holding dictLock_.
        std::shared_lock lk(dictLock_);
        quadDict = quadDict_;
        rectDict = rectDict_;
    }
    auto walk = [&](const std::map<std::string, Ref<SpriteArray>>& dict, bool skipDragged) {
        for (const auto& [name, array] : dict) {
            if (skipDragged && name == draggedLayer) continue;
            auto q = quads.find(name);
            if (q == quads.end()) continue;
            const auto sprites = array->lockCreateArrayCopy();
            for (size_t k = 1; k < sprites.size() && k <= 4; ++k) {
                auto v = vertexAtIndex(q->second, int64_t(k - 1));
                // Corners selected at the press move along with the drag, so they must not attract
                // it. A layer without a quad yields null vertices and adds nothing.
                if (v && !quadedit::holds(selectedVerticesOnMD_, v)) out.push_back(sprites[k]->rect().origin);
            }
        }
    };
    walk(quadDict, false);
    walk(rectDict, true);
    return out;
}

void LayerGroupSpriteManager::quadAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    clearMouseover(false);
    std::lock_guard edit(editLock_);
    const auto found = lookUp(sprite, false);
    if (!found) return;
    const int type = sprite->lastActionType();
    if (isPress(type)) {
        // A press on an outline starts like one on the background, so a rubber band can also begin
        // on top of a quad.
        beginDragSelect(sprite);
    } else if (type == kKXSpriteMouseDragged) {
        if (rubberBandStep(sprite)) performDragSelect(sprite);
    } else if (type == kKXSpriteMouseUp) {
        // beginDragSelect emptied the band at the press, so an empty band here means the mouse
        // hardly moved and this was a click. The test must come before finishDragSelect, which
        // empties the band as well.
        if (selectionRect() == gfx::Rect()) {
            quadedit::clickQuadOutline(found->layer.quad, sprite->mouseDownModifierFlags() & quadedit::kShiftMask);
            _updateResizeRect();
        }
        finishDragSelect();
    } else {
        selectedVerticesOnMD_->lockRemoveAllObjects();
    }
}

void LayerGroupSpriteManager::bgSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    clearMouseover(false);
    std::lock_guard edit(editLock_);
    const int type = sprite->lastActionType();
    if (isPress(type))
        beginDragSelect(sprite);
    else if (type == kKXSpriteMouseDragged) {
        if (rubberBandStep(sprite)) performDragSelect(sprite);
    } else if (type == kKXSpriteMouseUp)
        finishDragSelect();
    else
        selectedVerticesOnMD_->lockRemoveAllObjects();
}

bool LayerGroupSpriteManager::rubberBandStep(const Ref<KXSprite>& sprite) {
    // A band starts once the mouse has moved more than 2 in both directions: (5, 1) does not start
    // one, (3, -3) does. While the band has an area, smaller distances count too, so it can be
    // shrunk again.
    const gfx::Rect band = selectionRect();
    const gfx::Point d = sprite->mouseDownDelta();
    return (band.size.width != 0 && band.size.height != 0) || (std::fabs(d.x) > 2 && std::fabs(d.y) > 2);
}

void LayerGroupSpriteManager::beginDragSelect(const Ref<KXSprite>& sprite) {
    if (!target_ || !target_->editable() || !target_->sublayers()) return;
    {
        std::lock_guard lk(rectLock_);
        selectionRect_ = gfx::Rect();
    }
    // Shift keeps the existing selection as the starting point; without it the band starts from
    // nothing. The snapshot below has to follow this step to record the right one of the two.
    if (!(sprite->mouseDownModifierFlags() & quadedit::kShiftMask)) {
        CompositeeQuadVertex::uninspectAll();
        _updateResizeRect();
    }
    refillPressSelection();
}

void LayerGroupSpriteManager::performDragSelect(const Ref<KXSprite>& sprite) {
    if (!target_ || !target_->editable()) return;
    const auto subs = target_->sublayers();
    if (!subs) return;
    // The band is built anew from the press point at each step, so corners it no longer covers are
    // passed to bandStep as outside, together with the snapshot of what was selected before.
    const gfx::Rect band = quadedit::rubberBand(sprite->mouseDownCoords(), sprite->mouseDownDelta());
    {
        std::lock_guard lk(rectLock_);
        selectionRect_ = band;
    }
    const bool shift = sprite->mouseDownModifierFlags() & quadedit::kShiftMask;
    bool changed = false;
    for (const auto& layer : *subs) {
        if (layer.name.empty() || !layer.quad) continue;
        auto array = layer.quadMode ? quadSpriteArrayForLayer(layer.name) : rectSpriteArrayForLayer(layer.name);
        if (!array) continue;
        const auto sprites = array->lockCreateArrayCopy();
        for (size_t k = 1; k < sprites.size() && k <= 4; ++k) {
            // The handle at place k belongs to vertex k - 1. The handle's rectangle in the view is
            // tested, not the corner's canvas point, since the band is in view coordinates.
            if (quadedit::bandStep(vertexAtIndex(layer.quad, int64_t(k - 1)), sprites[k]->checkRect(band), shift,
                                   selectedVerticesOnMD_))
                changed = true;
        }
    }
    if (changed) _updateResizeRect();
    requestRender();
}

void LayerGroupSpriteManager::finishDragSelect() {
    _updateResizeRect();
    {
        std::lock_guard lk(rectLock_);
        selectionRect_ = gfx::Rect();
    }
    selectedVerticesOnMD_->lockRemoveAllObjects();
    requestRender();
}

void LayerGroupSpriteManager::resizeSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    std::lock_guard edit(editLock_);
    const int type = sprite->lastActionType();
    if (isPress(type)) {
        // Resizing scales the corners in this snapshot, so it is taken before the first drag step
        // and the selection itself stays unchanged.
        refillPressSelection();
        return;
    }
    if (type == kKXSpriteMouseUp) {
        selectedVerticesOnMD_->lockRemoveAllObjects();
        return;
    }
    if (type != kKXSpriteMouseDragged) return;
    const auto sprites = resizeSprites();
    // The place in the array tells which bracket is dragged. A sprite that has been removed is not
    // found, and the step is ignored.
    const auto it = std::find(sprites.begin(), sprites.end(), sprite);
    if (it == sprites.end()) return;
    const auto bracket = quadedit::Bracket(it - sprites.begin());
    const gfx::Rect from = resizeRect();
    const auto t = trans();
    const gfx::Rect to =
        quadedit::resizeStep(from, bracket, sprite->mouseDownDelta(),
                             sprite->mouseDownModifierFlags() & quadedit::kShiftMask, lastGroupSize_, t, invTrans());
    // No change means nothing to scale, store or render.
    if (to == from) return;
    quadedit::scaleVertices(selectedVerticesOnMD_, from, to);
    {
        // The new box is stored directly, so the next step scales from exactly this rectangle. The
        // guard ends before placeResizeSprites, which takes rectLock_ itself.
        std::lock_guard lk(rectLock_);
        resizeRect_ = to;
    }
    // The brackets follow at once, so the next step's delta is measured from where they are.
    placeResizeSprites(t);
    spritesNeedUpdate_ = true;
    requestRender();
}

// ---- drawing

void LayerGroupSpriteManager::drawOverSprites(gfx::Context& ctx, const std::optional<TextAttribs>& label) {
    // Meant to run after the sprites are drawn, so the band and the name lie above them. Without
    // label attributes the band is still drawn, but no text.
    if (deleted()) return;
    const gfx::Rect band = selectionRect();
    if (!(band == gfx::Rect())) quadedit::fillRubberBand(ctx, band);
    const auto text = mouseoverText();
    if (!text || !label) return;
    // Saved and restored so the label's font and colour do not affect later drawing in the same
    // context.
    ctx.saveGState();
    if (label->font) ctx.setFont(*label->font);
    ctx.setFillColor(label->color.value_or(ui::Color::blackColor()));
    ctx.drawText(*text, mouseoverPoint());
    ctx.restoreGState();
}

void LayerGroupSpriteManager::drawCanvasSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = currentContext();
    if (deleted() || !ctx) return;
    quadedit::fillEditorCanvas(*ctx, sprite->rect(), canvasFill_);
}

void LayerGroupSpriteManager::drawHandle(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = currentContext();
    if (deleted() || !ctx) return;
    const Value info = sprite->userInfo();
    const auto target = this->target();
    auto layer = target ? target->sublayerNamed(info["layerName"].asString()) : std::nullopt;
    // A missing layer, quad or index ends in a null vertex, and the handle is then not drawn.
    auto v = layer ? vertexAtIndex(layer->quad, info["index"].toInt(-1)) : nullptr;
    if (!v) return;
    ctx->setFillColor(v->inspected() ? quadedit::quadColorOr("inspVertexColor", ui::Color::redColor())
                                     : quadedit::quadColorOr("vertexColor", ui::Color::blackColor()));
    ctx->fillRect(sprite->rect());
}

void LayerGroupSpriteManager::drawQuad(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = currentContext();
    if (deleted() || !ctx) return;
    auto path = sprite->copyBezierPath();
    if (!path) return;
    // The mouse-over text equals the bare layer name only when the outline itself is under the
    // mouse. Over a corner it has a suffix, such as "Cam BL", and the quad is not filled.
    if (mouseoverText() == sprite->userInfo()["layerName"].asString())
        if (auto over = quadedit::quadColor("overQuadColor")) {
            ctx->setFillColor(*over);
            ctx->fill(*path);
        }
    ctx->setStrokeColor(quadedit::quadColorOr("vertexColor", ui::Color::blackColor()));
    ctx->setLineWidth(1);
    ctx->stroke(*path);
}

void LayerGroupSpriteManager::drawResizeSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = currentContext();
    if (deleted() || !ctx) return;
    const auto sprites = resizeSprites();
    // The place in the array decides the bracket's shape, just as it decides its action, so the
    // order of resizeSprites_ must match quadedit::Bracket.
    const auto it = std::find(sprites.begin(), sprites.end(), sprite);
    if (it == sprites.end()) return;
    quadedit::fillBracket(*ctx, sprite->rect(), quadedit::Bracket(it - sprites.begin()),
                          quadedit::quadColorOr("inspVertexColor", ui::Color::redColor()));
}
