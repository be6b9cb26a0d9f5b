/*
 * Shows a control's model as sprites: a background, a block of preset buttons, and an overlay of
 * outline and state tints, with shared GL helpers, mouse gestures and drag and drop on top. The
 * shown model is held weakly and calls back through a Link that holds the view weakly in turn; a
 * model adopted as local is owned. updateSprites places the sprites whose rects drawing and clicks
 * then use. Sprites, vertices, textures, the model reference and the drop flags have separate
 * locks, because layout, mouse and drawing can run on different threads.
 */
#include "app/uiviews/glviews/KXUIObjectView.h"

#include <GL/gl.h>

#include <cmath>

#include "app/control/ground/HardwareLearn.h"
#include "app/control/inspectors/DragPayloads.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/J5OSCNodeValue.h"
#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/ThreadedCallbackSpriteGLView.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "app/uiobjects/button/ButtonViewProtocol.h"
#include "kits/glkit/text/FontAtlasLabel.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/gl/Texture.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXSpriteView.h"

// What the model holds for the view: forwards the model's requests while the view lives. A
// button model asks it for the transition flash and the label restyling like a pop-up does.
class KXUIObjectView::Link : public UIObjectViewProtocol, public PopUpButtonViewProtocol, public ButtonViewProtocol {
public:
    static Ref<Link> make(const WeakRef<KXUIObjectView>& view) { return makeObject<Link>(view); }

    // The lock gives a strong reference for the length of the call, so the view cannot vanish
    // midway; once it is gone the answer is null.
    Ref<KXUIObject> myObject() const override {
        Ref<KXUIObjectView> v = view_.lock();
        return v ? v->myObject() : nullptr;
    }
    void setMyObject(const Ref<KXUIObject>& object) override {
        if (Ref<KXUIObjectView> v = view_.lock()) v->setMyObject(object);
    }
    void setSpritesNeedUpdate() override {
        // A view already prepared for deletion can still be referenced, so deleted() is checked
        // besides the lock.
        if (Ref<KXUIObjectView> v = view_.lock(); v && !v->deleted()) {
            v->KXView::setSpritesNeedUpdate(true);
            v->setNeedsDisplay();
        }
    }
    void setNeedsRender() override {
        if (Ref<KXUIObjectView> v = view_.lock()) v->setNeedsDisplay();
    }
    bool drawsInGL() const override { return true; }
    bool mouseIsDown() const override {
        Ref<KXUIObjectView> v = view_.lock();
        return v && v->mouseIsDown();
    }
    uint64_t mouseDownModifierFlags() const override {
        Ref<KXUIObjectView> v = view_.lock();
        return v ? v->mouseDownModifierFlags() : 0;
    }
    bool envHandleInUse() const override {
        Ref<KXUIObjectView> v = view_.lock();
        return v && v->envHandleInUse();
    }
    // Any thread: a threaded container keeps what the main thread last saw of its window.
    bool hasWindow() const override {
        Ref<KXUIObjectView> v = view_.lock();
        Ref<KXSpriteView> c = v ? v->containerView() : nullptr;
        if (auto threaded = std::dynamic_pointer_cast<ThreadedCallbackSpriteGLView>(c))
            return threaded->drawableOnDrawThread();
        // Another kind of container keeps no such record, so its window is asked for on the main
        // thread and other threads get false.
        return c && dispatch::isMainThread() && c->window();
    }
    gfx::Rect visibleRect() const override {
        Ref<KXUIObjectView> v = view_.lock();
        // Without a window the rect is empty, so the model sees nothing of the view as visible.
        return v && hasWindow() ? v->bounds() : gfx::Rect();
    }
    double boundsWidth() const override {
        Ref<KXUIObjectView> v = view_.lock();
        return v ? v->bounds().width() : 0;
    }
    void _setDisplayString(const std::string& text) override {
        if (Ref<KXUIObjectView> v = view_.lock()) v->setDisplayString(text);
    }
    void setNeedsExtraRedraw() override {
        if (Ref<KXUIObjectView> v = view_.lock()) v->setNeedsExtraRedraw();
    }
    void _updateLabelFontAttribs() override {
        if (Ref<KXUIObjectView> v = view_.lock()) v->updateLabelFontAttribs();
    }

protected:
    explicit Link(const WeakRef<KXUIObjectView>& view) : view_(view) {}
    friend struct ::ObjectFactory;

private:
    WeakRef<KXUIObjectView> view_;
};

namespace {
constexpr double kPi = 3.14159265358979323846;

// A vertex takes three floats with z at 0: index 2 fills elements 6, 7 and 8. The caller makes
// sure the buffer is long enough.
void putVertex(std::vector<float>& buf, size_t index, double x, double y) {
    buf[index * 3] = float(x);
    buf[index * 3 + 1] = float(y);
    buf[index * 3 + 2] = 0;
}
}  // namespace

KXUIObjectView::KXUIObjectView(const gfx::Rect& frame) : KXView(frame) {}

KXUIObjectView::~KXUIObjectView() = default;

void KXUIObjectView::generalInit() {
    KXView::generalInit();
    // weakSelf needs a view that a Ref already owns, so the link is made here and not in the
    // constructor.
    link_ = Link::make(weakSelf<KXUIObjectView>());
    gfx::Rect f = frame();
    // An empty frame tells nothing about direction. Otherwise 24 x 100 is vertical, while a square
    // counts as horizontal.
    if (f.width() != 0 && f.height() != 0) setVertFlag(f.width() < f.height());
    makeBgSprite();
}

void KXUIObjectView::makeBgSprite() {
    Ref<KXSpriteManager> manager = spriteManager();
    // Without a manager no sprite is made; updateBGAndPresetSprites tries again at the next
    // layout.
    if (!manager) return;
    // At the bottom, so that the preset sprites lie above it. The 1 x 1 rect is a placeholder
    // until the layout sets the real one.
    Ref<KXSprite> sprite = manager->makeNewSpriteAtBottomForRect(gfx::Rect(0, 0, 1, 1));
    if (!sprite) return;
    sprite->setDelegate(selfRef<KXUIObjectView>());
    sprite->setActionCallback(&KXUIObjectView::actionBgSprite);
    sprite->setDrawCallback(&KXUIObjectView::drawBgSprite);
    std::lock_guard g(spriteLock_);
    // The view's reference is weak: once the sprite is gone, bgSprite() gives null and the next
    // layout makes another.
    bgSprite_ = sprite;
}

void KXUIObjectView::adoptLocalModel(const Ref<KXUIObject>& model) {
    // This strong reference keeps the model alive; myObject_ alone would not.
    localModel_ = model;
    if (!model) return;
    model->addView(link_);
    model->setObjToPassWithTarget(selfRef<KXUIObjectView>());
}

void KXUIObjectView::deleteLocalModel() {
    if (deleted() || !localModel_) return;
    // Moving the reference out empties localModel_ first, so a second call, or one made during the
    // teardown, finds nothing to delete.
    Ref<KXUIObject> model = std::move(localModel_);
    model->removeView(link_);
    model->prepareToBeDeleted();
}

void KXUIObjectView::prepareToBeDeleted() {
    if (deleted()) return;
    if (localModel_) localModel_->prepareToBeDeleted();
    // The shown model may be a different one from the local model, so it is looked up and detached
    // separately.
    Ref<KXUIObject> model = myObject();
    KXView::prepareToBeDeleted();
    // Removing the link ends the model's requests to this view.
    if (model) model->removeView(link_);
    {
        // The block releases objectLock_ before spriteLock_ is taken, so the two are not held
        // together here.
        std::lock_guard g(objectLock_);
        myObject_.reset();
    }
    std::lock_guard g(spriteLock_);
    presetSprites_.clear();
}

Ref<KXUIObject> KXUIObjectView::myObject() const {
    std::lock_guard g(objectLock_);
    return myObject_.lock();
}

void KXUIObjectView::setMyObject(const Ref<KXUIObject>& object) {
    {
        std::lock_guard g(objectLock_);
        myObject_ = object;
    }
    if (deleted()) return;
    // Another model can have other presets, which calls for a new layout and not just a redraw.
    KXView::setSpritesNeedUpdate(true);
    setNeedsDisplay();
}

Ref<KXSprite> KXUIObjectView::bgSprite() const {
    std::lock_guard g(spriteLock_);
    return bgSprite_.lock();
}

void KXUIObjectView::setVertFlag(bool flag) {
    if (deleted()) return;
    // Returns early when both the flag and the real orientation already agree. Bounds that differ
    // from an unchanged flag are still turned.
    if (vertFlag_.exchange(flag) == flag && boundsOrientation() == (flag ? 1 : 0)) return;
    // The bounds turn with the flag; the sprites are laid out along the turned bounds.
    setBoundsOrientation(flag ? 1 : 0);
    KXView::setSpritesNeedUpdate(true);
    setNeedsDisplay();
}

void KXUIObjectView::setSkipBoundsRotation(bool flag) {
    skipBoundsRotation_.store(flag);
    KXView::setSpritesNeedUpdate(true);
}

gfx::Rect KXUIObjectView::gridFrame() const {
    std::lock_guard g(spriteLock_);
    return gridFrame_;
}

void KXUIObjectView::setGridFrame(const gfx::Rect& frame) {
    std::lock_guard g(spriteLock_);
    gridFrame_ = frame;
}

void KXUIObjectView::setNeedsDisplay() {
    // The container draws its hosted views on every pass of its draw thread; a container
    // drawn by the window system redraws when asked.
    if (deleted()) return;
    // From another thread nothing is requested; a threaded container shows the change on its next
    // pass anyway.
    if (Ref<KXSpriteView> c = containerView(); c && dispatch::isMainThread()) c->setNeedsDisplay(true);
}

void KXUIObjectView::setFrame(const gfx::Rect& frame) {
    KXView::setFrame(frame);
    setNeedsDisplay();
}

// ---- pass-throughs

void KXUIObjectView::bang() {
    // A deleted view counts as one without a model, here and in the calls below, which then do
    // nothing or give an empty answer.
    if (Ref<KXUIObject> m = deleted() ? nullptr : myObject()) m->bang();
}

bool KXUIObjectView::enabled() const {
    Ref<KXUIObject> m = deleted() ? nullptr : myObject();
    return m && m->enabled();
}

void KXUIObjectView::setEnabled(bool flag) {
    if (Ref<KXUIObject> m = deleted() ? nullptr : myObject()) m->setEnabled(flag);
    setNeedsDisplay();
}

std::string KXUIObjectView::key() const {
    Ref<KXUIObject> m = deleted() ? nullptr : myObject();
    return m ? m->key() : std::string();
}

void KXUIObjectView::setKey(const std::string& key) {
    if (Ref<KXUIObject> m = deleted() ? nullptr : myObject()) m->setKey(key);
}

void KXUIObjectView::setTriggerOnMain(bool flag) {
    if (Ref<KXUIObject> m = deleted() ? nullptr : myObject()) m->setTriggerOnMain(flag);
}

Value KXUIObjectView::getRelevantColorDict() const {
    Ref<KXUIObject> m = deleted() ? nullptr : myObject();
    return m ? m->getRelevantColorDict() : Value();
}

// ---- snapshots

namespace {
Value withGridFrame(Value snap, const gfx::Rect& grid) {
    if (!snap.isDictionary()) snap = Value::dictionary();
    // An empty frame is not written; gridFrameFrom reads the missing key as an empty rect, so the
    // round trip holds.
    if (!(grid == gfx::Rect())) snap.set("grdFrm", windowgeom::stringFromRect(grid));
    return snap;
}

gfx::Rect gridFrameFrom(const Value& snap) {
    const Value& s = snap["grdFrm"];
    // A missing key and a value of the wrong type both come out as an empty rect.
    if (!s.isString()) return gfx::Rect();
    return windowgeom::rectFromString(s.asString());
}
}  // namespace

Value KXUIObjectView::createSnapshot() const {
    Ref<KXUIObject> m = deleted() ? nullptr : myObject();
    return withGridFrame(m ? m->createSnapshot() : Value::dictionary(), gridFrame());
}

Value KXUIObjectView::createLocalSnapshot() const {
    Ref<KXUIObject> m = deleted() ? nullptr : myObject();
    return withGridFrame(m ? m->createLocalSnapshot() : Value::dictionary(), gridFrame());
}

void KXUIObjectView::loadSnapshot(const Value& snap, bool output) {
    if (!snap.isDictionary() || deleted()) return;
    // A snapshot without a grid frame therefore clears the stored one instead of keeping it.
    setGridFrame(gridFrameFrom(snap));
    if (Ref<KXUIObject> m = myObject()) m->loadSnapshotAndOutput(snap, output);
}

void KXUIObjectView::loadLocalSnapshot(const Value& snap, bool output) {
    if (!snap.isDictionary() || deleted()) return;
    setGridFrame(gridFrameFrom(snap));
    if (Ref<KXUIObject> m = myObject()) m->loadLocalSnapshotAndOutput(snap, output);
}

// ---- layout

void KXUIObjectView::updateSprites() {
    KXView::updateSprites();
    if (deleted()) return;
    gfx::Rect f = frame();
    // The direction is settled before the layout because the bounds that the sprites are placed in
    // turn with it.
    if (f.width() != 0 && f.height() != 0) setVertFlag(f.width() < f.height());
    updateBGAndPresetSprites();
}

void KXUIObjectView::syncPresetSprites(const Ref<KXUIObject>& model) {
    std::vector<Ref<KXUIObjectPreset>> presets;
    // Works on a copy of the preset array, so changes made to the array meanwhile do not disturb
    // the loop.
    if (model) presets = model->presetArray()->lockCreateArrayCopy();
    Ref<KXSpriteManager> manager = spriteManager();
    double m = localToBackingBoundsMultiplier();
    std::vector<PresetSprite> old;
    {
        std::lock_guard g(spriteLock_);
        // Until the new list is stored at the end, a draw finds no label for a preset sprite and
        // skips it.
        old.swap(presetSprites_);
    }
    std::vector<PresetSprite> now;
    for (const Ref<KXUIObjectPreset>& p : presets) {
        if (!p) continue;
        // Matched by identity, not by name, so a renamed preset keeps its sprite and just gets a
        // new label text.
        auto it = std::find_if(old.begin(), old.end(), [&](const PresetSprite& s) { return s.preset.lock() == p; });
        if (it != old.end()) {
            it->label->setString(p->presetName());
            now.push_back(std::move(*it));
            // What remains in old after the loop belongs to no preset. With old sprites for A, B
            // and C and presets A and C, B is left over and removed below.
            old.erase(it);
            continue;
        }
        // New presets are passed over while there is no manager; a later layout picks them up.
        if (!manager) continue;
        Ref<KXSprite> sprite = manager->makeNewSpriteAtTopForRect(gfx::Rect());
        if (!sprite) continue;
        sprite->setDelegate(selfRef<KXUIObjectView>());
        sprite->setActionCallback(&KXUIObjectView::actionPresetSprite);
        sprite->setDrawCallback(&KXUIObjectView::drawPresetSprite);
        // The sprite carries its preset, which is how actionPresetSprite knows what to trigger.
        sprite->setNRUserInfo(p);
        now.push_back(PresetSprite{p, sprite, FontAtlasLabel::initWithString(p->presetName(), m, true)});
    }
    if (manager)
        for (const PresetSprite& s : old) manager->removeSprite(s.sprite);
    std::lock_guard g(spriteLock_);
    // Stored in the model's order, which decides both the placing and which buttons
    // drawPresetSprite treats as first and last.
    presetSprites_ = std::move(now);
}

std::vector<Ref<KXSprite>> KXUIObjectView::presetSprites() const {
    std::lock_guard g(spriteLock_);
    std::vector<Ref<KXSprite>> out;
    for (const PresetSprite& s : presetSprites_) out.push_back(s.sprite);
    return out;
}

void KXUIObjectView::updateBGAndPresetSprites() {
    if (deleted()) return;
    const gfx::Rect B = backingBounds();
    const double m = localToBackingBoundsMultiplier();
    Ref<KXUIObject> model = myObject();
    syncPresetSprites(model);
    std::vector<PresetSprite> presets;
    {
        std::lock_guard g(spriteLock_);
        // The layout works on a copy, so spriteLock_ is not held while the sprites are changed.
        presets = presetSprites_;
    }
    const bool show = model && model->showPresetButtons();
    // Stays 0 when no presets are shown, which below gives the background the whole bounds.
    double right = 0;
    const size_t n = presets.size();
    if (show && n > 0) {
        // A row needs at least 15 points. Bounds 80 pixels high at a multiplier of 2 give floor(80
        // / 30) = 2 rows, and lower ones still give 1.
        const size_t rows = std::max<size_t>(1, size_t(std::floor(B.height() / (m * 15))));
        // Rounded up: 5 presets in 2 rows need (5 + 2 - 1) / 2 = 3 columns.
        const size_t cols = (n + rows - 1) / rows;
        double x = B.x();
        size_t index = 0;
        for (size_t c = 0; c < cols; ++c) {
            // The last column may hold fewer: 5 presets in 2 rows are spread as 2, 2 and 1.
            const size_t k = std::min(rows, n - index);
            // A lone button takes the full height. Two in 80 pixels get floor((80 - 2) / 2) = 39
            // each, which leaves room for a gap.
            const double h = k == 1 ? B.height() : std::floor((B.height() - double(k)) / double(k));
            double w = 0;
            // The column is as wide as its widest label; text sizes are in points and are scaled
            // to pixels.
            for (size_t j = 0; j < k; ++j) w = std::max(w, m * presets[index + j].label->textSize().width);
            // Filled from the top down with a gap of one point: in the 80-pixel example at
            // multiplier 2 the buttons start at y = 41 and then 41 - (39 + 2) = 0.
            double y = B.y() + B.height() - h;
            for (size_t j = 0; j < k; ++j, ++index) {
                presets[index].sprite->setRect(gfx::Rect(x, y, w, h));
                y -= h + m;
            }
            // Excludes the gap after the column, which the background's rect adds again below.
            right = x + w;
            x += w + m;
        }
    }
    // Locked presets are passed over by actionPresetSprite and by drops, so buttons that are not
    // shown cannot be hit.
    for (const PresetSprite& p : presets) p.sprite->setLocked(!show);
    if (!bgSprite()) makeBgSprite();
    // Presets ending at 60 in bounds 400 wide from 0, at a multiplier of 2, leave a background
    // that starts at 62 and is 338 wide.
    gfx::Rect bg = right == 0 ? B : gfx::Rect(right + m, B.y(), B.width() - right - m, B.height());
    if (Ref<KXSprite> s = bgSprite()) s->setRect(bg.integral());
}

// ---- outline and corner masks

void KXUIObjectView::allocStrokeAndCornerVerts(int strokeCount, int cornerCount) {
    std::lock_guard g(vertsLock_);
    // Counts are in vertices of three floats, and negative ones count as 0. The contents are
    // zeroed, so the outline has to be populated again afterwards.
    strokeVerts_.assign(size_t(std::max(0, strokeCount)) * 3, 0.f);
    cornerVerts_.assign(size_t(std::max(0, cornerCount)) * 3, 0.f);
}

int KXUIObjectView::strokeVertsCount() const {
    std::lock_guard g(vertsLock_);
    return int(strokeVerts_.size() / 3);
}

int KXUIObjectView::cornerVertsCount() const {
    std::lock_guard g(vertsLock_);
    return int(cornerVerts_.size() / 3);
}

std::vector<float> KXUIObjectView::copyStrokeVerts() const {
    std::lock_guard g(vertsLock_);
    return strokeVerts_;
}

std::vector<float> KXUIObjectView::copyCornerVerts() const {
    std::lock_guard g(vertsLock_);
    return cornerVerts_;
}

void KXUIObjectView::setStrokeAndCornerVerts(std::vector<float> stroke, std::vector<float> corner) {
    std::lock_guard g(vertsLock_);
    strokeVerts_ = std::move(stroke);
    cornerVerts_ = std::move(corner);
}

bool KXUIObjectView::populateStrokeAndCornerVerticesWithRadius(double R, int N) {
    static const char* method = "-[KXUIObjectView populateStrokeAndCornerVerticesWithRadius:verticesPerCorner:]";
    if (deleted()) return false;
    const double m = localToBackingBoundsMultiplier();
    // Fetched before vertsLock_ is taken, so spriteLock_ is not acquired while the vertices are
    // locked.
    Ref<KXSprite> bg = bgSprite();
    std::lock_guard g(vertsLock_);
    const size_t strokeCount = strokeVerts_.size() / 3, cornerCount = cornerVerts_.size() / 3;
    // An empty outline buffer means no outline was asked for, so this is not logged as an error.
    if (strokeCount == 0) return false;
    if (R == 0 || N <= 1) {
        if (strokeCount < 5) {
            KXLog("\t\terr: outline buffer holds %zu of 5 vertices, %s", strokeCount, method);
            return false;
        }
        gfx::Rect b = backingBounds().integral();
        // The far edges come in by one point, so that a line drawn along them stays inside the
        // bounds.
        b = gfx::Rect(b.x(), b.y(), b.width() - m, b.height() - m);
        // The half pixel puts the lines on pixel centres. Bounds from 0 to 100 at a multiplier of
        // 2 give lines at 0.5 and 98.5.
        const double x0 = b.minX() + 0.5, x1 = b.maxX() + 0.5, y0 = b.minY() + 0.5, y1 = b.maxY() + 0.5;
        // The fifth point repeats the first, because a line strip does not close itself.
        const double pts[5][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
        for (size_t i = 0; i < 5; ++i) putVertex(strokeVerts_, i, pts[i][0], pts[i][1]);
        return true;
    }
    if (cornerCount == 0) {
        KXLog("\t\terr: cornerVerts nil %s", method);
        return false;
    }
    const size_t n = size_t(N);
    // Checked before anything is written, so buffers that are too small are refused and left as
    // they were. N = 6 needs 25 outline and 28 mask vertices.
    if (strokeCount < 4 * n + 1 || cornerCount < 4 * (n + 1)) {
        KXLog("\t\terr: vertex buffers hold %zu and %zu of %zu and %zu vertices, %s", strokeCount, cornerCount,
              4 * n + 1, 4 * (n + 1), method);
        return false;
    }
    const gfx::Rect S = bg ? bg->rect().integral() : gfx::Rect();
    // Above a multiplier of 1 the outline runs half a pixel inside the rect that the masks follow.
    const gfx::Rect T = m > 1 ? S.insetBy(0.5, 0.5) : S;
    // The arc centres stay R away from the edges while the arc itself is half a pixel smaller: R =
    // 8 draws with 7.5.
    const double r = R - 0.5;
    struct Corner {
        double cx, cy;  // the corner point of S
        double ax, ay;  // arc centre offsets: +-R from the corner's edges
        double a0, a1;  // arc angles
    };
    // Clockwise from the top left, each arc from the edge the strip arrives on to the one it
    // leaves by. The straight sides come from joining one arc's end to the next one's start, so
    // the order must stay.
    const Corner corners[4] = {{S.minX(), S.maxY(), R, -R, kPi, kPi / 2},
                               {S.maxX(), S.maxY(), -R, -R, kPi / 2, 0},
                               {S.maxX(), S.minY(), -R, R, 2 * kPi, 3 * kPi / 2},
                               {S.minX(), S.minY(), R, R, 3 * kPi / 2, kPi}};
    const double tCorner[4][2] = {
        {T.minX(), T.maxY()}, {T.maxX(), T.maxY()}, {T.maxX(), T.minY()}, {T.minX(), T.minY()}};
    size_t ci = 0, si = 0;
    for (size_t c = 0; c < 4; ++c) {
        const Corner& k = corners[c];
        // The fan starts at the square corner itself, so its triangles cover the area between the
        // corner and the arc.
        putVertex(cornerVerts_, ci++, k.cx, k.cy);
        for (size_t i = 0; i < n; ++i) {
            // N of 1 or less was handled above, so n - 1 is not zero here. Six vertices step
            // through the quarter circle in 18 degrees.
            const double a = k.a0 + (double(i) / double(n - 1)) * (k.a1 - k.a0);
            putVertex(cornerVerts_, ci++, k.cx + k.ax + r * std::cos(a), k.cy + k.ay + r * std::sin(a));
            putVertex(strokeVerts_, si++, tCorner[c][0] + k.ax + r * std::cos(a),
                      tCorner[c][1] + k.ay + r * std::sin(a));
        }
    }
    // Closes the outline with a copy of the first vertex, at index 24 for N = 6.
    for (size_t j = 0; j < 3; ++j) strokeVerts_[si * 3 + j] = strokeVerts_[j];
    return true;
}

// ---- drawing

void KXUIObjectView::drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx) {
    if (deleted()) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glEnable(GL_BLEND);
    // The blend mode that the sprite callbacks start from. Helpers that switch to another one set
    // it back before they return.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    KXView::drawRectInContext(r, ctx);
    // Drawn after the sprites, so the outline and the tints lie on top of them.
    drawOverlay(ctx);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    // Lowering the flag after one draw ends the flash; it restyles the labels and requests the
    // draw that shows the normal look.
    if (needsExtraRedraw_.load()) setNeedsExtraRedraw(false);
}

void KXUIObjectView::setNeedsExtraRedraw() {
    // Without a window no draw would come to lower the flag, so the flash is not started.
    if (deleted() || !link_->hasWindow()) return;
    // Repeated requests before the next draw restyle the labels just once.
    if (!needsExtraRedraw_.exchange(true)) {
        updateLabelFontAttribs();
        setNeedsDisplay();
    }
}

void KXUIObjectView::setNeedsExtraRedraw(bool flag) {
    // Restyles after the flag has changed, because updateLabelFontAttribs reads it to choose the
    // colours.
    if (needsExtraRedraw_.exchange(flag) == flag) return;
    updateLabelFontAttribs();
    setNeedsDisplay();
}

std::optional<ui::Color> KXUIObjectView::colorOf(const Value& dict, const std::string& key) {
    if (!dict.isDictionary()) return std::nullopt;
    return keyedarchive::colorFromValue(dict[key]);
}

std::optional<ui::Color> KXUIObjectView::textColorOf(const Value& dict, const std::string& key) {
    if (!dict.isDictionary()) return std::nullopt;
    // Text colours lie one level deeper than the others, inside a dictionary of font attributes.
    return keyedarchive::colorFromValue(dict[key]["NSColor"]);
}

// Uses the alpha argument and ignores the colour's own, so callers can weaken it, as the veils do
// with 0.65.
void KXUIObjectView::setColor(const ui::Color& c, double alpha) {
    glColor4f(GLfloat(c.red), GLfloat(c.green), GLfloat(c.blue), GLfloat(alpha));
}

void KXUIObjectView::fillRect(const gfx::Rect& r) {
    const float v[12] = {float(r.minX()), float(r.minY()), 0, float(r.maxX()), float(r.minY()), 0,
                         float(r.maxX()), float(r.maxY()), 0, float(r.minX()), float(r.maxY()), 0};
    drawVerts(GL_QUADS, v, 4);
}

void KXUIObjectView::drawVerts(unsigned mode, const float* verts, int count) {
    if (!verts || count <= 0) return;
    glEnableClientState(GL_VERTEX_ARRAY);
    // GL reads the caller's memory during glDrawArrays, so verts must stay valid and unchanged
    // until then; drawOutline and drawCornerMasks hold vertsLock_ across the call.
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glDrawArrays(GLenum(mode), 0, count);
}

void KXUIObjectView::gradientFill(const gfx::Rect& r, const ui::Color& c, const Ref<gl::Context>& ctx, double alpha) {
    bezierpaths::drawThreePieceGLGradientInRect(r, {c.red, c.green, c.blue, alpha}, ctx);
}

void KXUIObjectView::drawCornerMasks() {
    std::lock_guard g(vertsLock_);
    const int count = int(cornerVerts_.size() / 3);
    // A square outline has no mask vertices, so nothing is drawn.
    if (count < 4) return;
    // Four fans of equal length share the buffer: 28 vertices make fans of 7, starting at 0, 7, 14
    // and 21.
    const int fan = count / 4;
    // Painted in the clear colour, so that the corners of the square fill seem cut away.
    setColor(clearColor(), clearColor().alpha);
    for (int i = 0; i < 4; ++i) drawVerts(GL_TRIANGLE_FAN, cornerVerts_.data() + size_t(i * fan) * 3, fan);
}

void KXUIObjectView::drawOutline(const std::optional<ui::Color>& stroke) {
    if (!stroke) return;
    std::lock_guard g(vertsLock_);
    setColor(*stroke, stroke->alpha);
    // One point wide, which is 2 pixels at a multiplier of 2.
    glLineWidth(GLfloat(localToBackingBoundsMultiplier()));
    drawVerts(GL_LINE_STRIP, strokeVerts_.data(), int(strokeVerts_.size() / 3));
}

void KXUIObjectView::drawStateVeils(const Ref<KXUIObject>& model) {
    const gfx::Rect B = backingBounds();
    if (!model->enabled()) {
        ui::Color c = clearColor();
        // The clear colour is not multiplied by its alpha, so this veil needs ordinary alpha
        // blending to fade the control towards the background.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        setColor(c, c.alpha * 0.65);
        fillRect(gfx::Rect(0, 0, B.width(), B.height()));
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // A disabled control shows neither the learn tint nor a drop tint.
        return;
    }
    if (preventClickInspect()) return;
    if (hardwarelearn::hardwareLearnFlag()) {
        // Adding the colour brightens what is drawn without hiding it.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        const ui::Color learn = appservices::hlmColor();
        setColor(learn, learn.alpha * 0.65);
        fillRect(B);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    bool ds = targetOfDataSourceDrop(), osc = targetOfOSCSendDrop();
    if (ds || osc) {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // Red marks a data-source drop and green an OSC one; with both flags set, red would show.
        setColor(ds ? ui::Color{1, 0, 0, 1} : ui::Color{0, 1, 0, 1}, 0.65);
        fillRect(B);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
}

void KXUIObjectView::drawImage(const Ref<ui::Image>& image, const gfx::Rect& src, const gfx::Rect& r) {
    if (!image || r.isEmpty()) return;
    Ref<gl::Texture> texture;
    {
        std::lock_guard g(texturesLock_);
        // Entries whose image is gone are dropped at each draw, so the cache does not keep
        // textures for images no longer in use.
        std::erase_if(textures_, [](const ImageTexture& t) { return t.image.expired(); });
        for (const ImageTexture& t : textures_)
            if (t.image.lock() == image) texture = t.texture;
        if (!texture) {
            // Images are never edited once made, so a texture stays valid for its image.
            texture = gl::Texture::upload(GL_TEXTURE_2D, image->width(), image->height(), GL_RGBA8, GL_RGBA,
                                          GL_UNSIGNED_BYTE, image->pixels().data());
            // A failed upload is not stored, so the next draw tries again.
            if (!texture) return;
            textures_.push_back(ImageTexture{image, texture});
        }
    }
    const double w = image->width(), h = image->height();
    // Texture row 0 is the image's top row: the quad's bottom takes the source's bottom edge.
    const float s0 = float(src.minX() / w), s1 = float(src.maxX() / w);
    // In a 60 x 20 strip the middle tile (20, 0, 20, 20) runs from 1/3 to 2/3 in s, with t0 = 1
    // and t1 = 0.
    const float t0 = float(src.maxY() / h), t1 = float(src.minY() / h);
    const float verts[12] = {float(r.minX()), float(r.minY()), 0, float(r.maxX()), float(r.minY()), 0,
                             float(r.maxX()), float(r.maxY()), 0, float(r.minX()), float(r.maxY()), 0};
    const float coords[8] = {s0, t0, s1, t0, s1, t1, s0, t1};
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture->name());
    // Shows the image's own colours whatever glColor was set last. The mode is put back below, as
    // labels are drawn with GL_MODULATE.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, verts);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_QUADS, 0, 4);
    // Undoes the texture state, because the outlines and veils drawn later are plain coloured
    // shapes.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

// p is in points, and m is the multiplier to backing pixels; callers convert sprite rects first.
void KXUIObjectView::drawLabel(FontAtlasLabel& label, gfx::Point p, const Ref<gl::Context>& ctx, double m) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_TEXTURE_2D);
    label.drawAtPoint(p, ctx, -1, m);
    // Puts the client arrays back to what the shape helpers expect: vertices on, texture
    // coordinates and colours off.
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

void KXUIObjectView::drawPresetSprite(const Ref<KXSprite>& sprite) {
    Ref<KXUIObject> model = deleted() ? nullptr : myObject();
    Ref<gl::Context> ctx = spriteCtx();
    if (!model || !sprite || !ctx || !model->showPresetButtons()) return;
    Ref<FontAtlasLabel> label;
    size_t index = 0, count = 0;
    {
        // The label is copied out under the lock, so a layout may replace the list while the text
        // is being drawn.
        std::lock_guard g(spriteLock_);
        count = presetSprites_.size();
        for (size_t i = 0; i < count; ++i)
            if (presetSprites_[i].sprite == sprite) {
                label = presetSprites_[i].label;
                index = i;
            }
    }
    if (!label) return;
    const double m = localToBackingBoundsMultiplier();
    const Value colors = model->getRelevantColorDict();
    std::optional<ui::Color> fill = colorOf(colors, "presetFill");
    // Themes without the first key are looked up under the slider's key; with neither, the label
    // keeps its background colour.
    if (!fill) fill = colorOf(colors, "SliderColorPresetFill");
    if (fill) label->setBGColor(fill->red, fill->green, fill->blue, fill->alpha);
    // A lone preset is both first and last and takes this branch.
    if (index == 0)
        label->setRoundFlag(5);
    else if (index == count - 1)
        label->setRoundFlag(10);
    else
        label->setRoundFlag(0);
    label->setRoundAmount(5 * m);
    const gfx::Rect r = sprite->rect();
    const gfx::Size t = label->textSize();
    // Centres the text in points: a sprite 100 pixels wide at x = 20 with text 30 wide and m = 2
    // gives 10 + 25 - 15 = 20.
    drawLabel(*label, {r.x() / m + r.width() / (2 * m) - t.width / 2, r.y() / m + r.height() / (2 * m) - t.height / 2},
              ctx, m);
}

void KXUIObjectView::actionPresetSprite(const Ref<KXSprite>& sprite) {
    Ref<KXUIObject> model = deleted() ? nullptr : myObject();
    if (!model || !sprite || sprite->hidden() || sprite->locked() || !model->enabled()) return;
    // Runs before the type is checked, because it also handles inspecting and turns a control
    // press into a right one, which then triggers no preset.
    int type = beginAction(sprite);
    if (type != kPress) return;
    if (auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo())) model->presetTriggered(preset);
}

// ---- gestures

int KXUIObjectView::beginAction(const Ref<KXSprite>& sprite) {
    int type = sprite->lastActionType();
    // The second click of a quick pair acts as a press of its own, so fast clicking loses none.
    if (type == kKXSpriteDoubleClick) type = kPress;
    if (type == kPress || type == kRightPress) {
        const uint32_t flags = sprite->mouseDownModifierFlags();
        Ref<KXUIObject> model = myObject();
        // A shift press adds the model to the inspected ones or takes it out. Ending the mouse
        // session and answering 0 keep the press from operating the control.
        if (type == kPress && (flags & ui::kShiftKeyMask)) {
            rightGesture_.store(false);
            if (model && !preventClickInspect()) inspectModel(model->inspected() ? Inspect::Un : Inspect::Too);
            if (Ref<KXSpriteManager> manager = spriteManager()) manager->terminatePresentMouseSession();
            return 0;
        }
        const bool right = type == kRightPress || (flags & ui::kControlKeyMask);
        // Kept for the rest of the gesture, since the drag and release that follow are told apart
        // by this flag.
        rightGesture_.store(right);
        // An already inspected model is left alone, so pressing one of several inspected items
        // does not drop the others.
        if (model && !model->inspected() && !preventClickInspect()) inspectModel(Inspect::Alone);
        return right ? kRightPress : kPress;
    }
    // A control press ends with an ordinary release, which is reported as a right release to match
    // its start.
    if (type == kRelease && rightGesture_.load()) return kRightRelease;
    return type;
}

void KXUIObjectView::popUpContextualMenu(const Ref<ui::Menu>& menu) {
    Ref<KXSpriteView> container = containerView();
    if (!menu || !container || deleted()) return;
    // The flag and the mouse session are cleared before the menu opens, so that nothing is left
    // pending if the menu takes the mouse release.
    rightGesture_.store(false);
    if (Ref<KXSpriteManager> manager = spriteManager()) manager->terminatePresentMouseSession();
    menu->popUpContextMenu(lastMouseEvent(), container.get());
}

// ---- data-source drag source

bool KXUIObjectView::writeDataSourceDrag(ui::Pasteboard& pb) const {
    Ref<KXUIObject> model = deleted() ? nullptr : myObject();
    if (!model) return false;
    Value dict = model->dsDragSourceSnapshotsDict();
    if (!dict.isDictionary() || dict.empty()) return false;
    // Archived before the pasteboard is cleared, so a failure keeps its former contents.
    std::optional<Value::Data> data = keyedarchive::archive(dict);
    if (!data) return false;
    pb.clearContents();
    pb.declareTypes({dragpayloads::kDataSourceDragType});
    if (!pb.setData(*data, dragpayloads::kDataSourceDragType)) {
        KXLog("\t\terr: dragging pb nil in %s", "-[KXUIObjectView beginDataSourceDrag]");
        return false;
    }
    return true;
}

void KXUIObjectView::beginDataSourceDrag() {
    Ref<KXUIObject> model = deleted() ? nullptr : myObject();
    // A model already acting as a drag source does not start a second drag.
    if (!model || model->actingAsDSDragSource()) return;
    if (model->dsDragSourceSnapshotsDict().empty()) return;
    Ref<ui::Pasteboard> pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    // While this is set, dropGate refuses drops, so the control cannot become its own source.
    model->setActingAsDSDragSource(true);
    if (pb && writeDataSourceDrag(*pb))
        runDragSession(pb);
    else
        KXLog("\t\terr: dragging session nil in %s", "-[KXUIObjectView beginDataSourceDrag]");
}

void KXUIObjectView::runDragSession(const Ref<ui::Pasteboard>& pb) {
    Ref<KXSpriteView> container = containerView();
    if (!container) {
        endDataSourceDrag();
        return;
    }
    container->dragPasteboard(pb, ui::Image::make(1, 1), ui::kDragOperationEvery);
    // dragPasteboard has returned, so the drag is over and the model can take drops again.
    endDataSourceDrag();
    // Ends the session so that the same press cannot start another drag.
    if (Ref<KXSpriteManager> manager = spriteManager()) manager->terminatePresentMouseSession();
}

void KXUIObjectView::endDataSourceDrag() {
    if (Ref<KXUIObject> model = deleted() ? nullptr : myObject()) model->setActingAsDSDragSource(false);
}

// ---- drop target

bool KXUIObjectView::dropGate() const {
    // Entering, updating and concluding all ask this gate, so a view that is disabled during a
    // drag stops accepting it.
    if (deleted() || preventClickInspect()) return false;
    Ref<KXUIObject> model = myObject();
    return model && model->enabled() && !model->actingAsDSDragSource();
}

// The default is a float receiver; a subclass names its own kind, as the button view does with
// "BoolNodeReceiver".
bool KXUIObjectView::acceptsDataSourceKey(const std::string& key) const { return key == "FloatNodeReceiver"; }

bool KXUIObjectView::acceptsOSCValueType(int32_t type) const {
    Ref<KXUIObject> model = myObject();
    if (!model) return false;
    SenderTypes<OSCSenderType> types = model->oscSenderTypes();
    // Some type numbers share a sender kind. Numbers without a case are refused, so a new type
    // needs an entry here before it can be dropped.
    switch (type) {
        case 1:
        case 5: return types.contains(OSCSenderType::Int);
        case 2:
        case 6: return types.contains(OSCSenderType::Float);
        case 3: return types.contains(OSCSenderType::String);
        case 8: return types.contains(OSCSenderType::Color);
        case 11:
        case 12: return types.contains(OSCSenderType::Momentary);
        default: return false;
    }
}

namespace {
std::optional<Value> dataSourceDict(const ui::Pasteboard& pb) {
    std::optional<Value::Data> data = pb.dataForType(dragpayloads::kDataSourceDragType);
    // No data, unreadable data and a value that is not a dictionary all give nullopt, after which
    // the callers try the OSC form.
    if (!data) return std::nullopt;
    std::optional<Value> dict = keyedarchive::unarchive(*data);
    if (!dict || !dict->isDictionary()) return std::nullopt;
    return dict;
}

// The value type of the first value of a single-value node of a known server; -1 for a node
// of two or more values; nullopt when the server, node or value is unknown.
std::optional<int32_t> oscDropValueType(const oscsenddrag::ValueDrag& drag) {
    Ref<J5OSCQueryServerProtocol> server = oscqueryservers::finder(drag.serverName);
    Ref<J5OSCNodeValueRef> ref = J5OSCNodeValueRef::createWithSnapshot(drag.snap);
    Ref<J5OSCAddressSpace> space = server ? server->addressSpace() : nullptr;
    if (!ref || !space) return std::nullopt;
    auto node = std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address(), false));
    auto value = node ? node->nodeValue() : nullptr;
    if (!value) return std::nullopt;
    // Tested before the type lookup, so a list is refused whatever its first value is.
    if (value->numberOfValues() >= 2) return -1;
    return value->valTypeForIndex(ref->index());
}

std::optional<Value> oscSendDict(const ui::Pasteboard& pb) {
    std::optional<Value::Data> data = pb.dataForType(kOSCSendDragValueType);
    if (!data) return std::nullopt;
    return oscsenddrag::dragDictFromData(*data);
}
}  // namespace

void KXUIObjectView::setDropFlags(bool dataSource, bool oscSend) {
    {
        std::lock_guard g(dsDropLock_);
        targetOfDataSourceDrop_ = dataSource;
        targetOfOSCSendDrop_ = oscSend;
    }
    // Requested after the block has released the lock, which drawStateVeils takes to read the
    // flags.
    setNeedsRender();
}

bool KXUIObjectView::targetOfDataSourceDrop() const {
    std::lock_guard g(dsDropLock_);
    return targetOfDataSourceDrop_;
}

bool KXUIObjectView::targetOfOSCSendDrop() const {
    std::lock_guard g(dsDropLock_);
    return targetOfOSCSendDrop_;
}

unsigned KXUIObjectView::draggingEntered(const ui::DraggingInfo& info) {
    static const char* method = "-[KXUIObjectView draggingEntered:]";
    if (!dropGate() || !info.pasteboard) {
        Ref<KXUIObject> model = deleted() ? nullptr : myObject();
        if (model && model->actingAsDSDragSource())
            KXLog("\t\terr: can't drop a data source on the item it comes from, %s", method);
        return ui::kDragOperationNone;
    }
    // A data source is looked for first. If the pasteboard holds one, its keys alone decide and
    // the OSC form is not tried.
    if (std::optional<Value> dict = dataSourceDict(*info.pasteboard)) {
        for (const auto& [key, snap] : dict->asDictionary())
            if (snap.isDictionary() && acceptsDataSourceKey(key)) {
                // One acceptable key is enough, even when the drag offers several receiver kinds.
                setDropFlags(true, false);
                return ui::kDragOperationCopy;
            }
        return ui::kDragOperationNone;
    }
    std::optional<Value> dict = oscSendDict(*info.pasteboard);
    if (!dict) return ui::kDragOperationNone;
    std::optional<oscsenddrag::ValueDrag> drag = oscsenddrag::readValueDrag(*dict);
    if (!drag) return ui::kDragOperationNone;
    if (drag->snap["i"].toInt() != 0) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", method);
        return ui::kDragOperationNone;
    }
    std::optional<int32_t> type = oscDropValueType(*drag);
    if (!type) return ui::kDragOperationNone;
    if (*type < 0) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", method);
        return ui::kDragOperationNone;
    }
    if (!acceptsOSCValueType(*type)) return ui::kDragOperationNone;
    // The flag brings up the tint and is also the verdict that later drag calls rely on.
    setDropFlags(false, true);
    return ui::kDragOperationCopy;
}

unsigned KXUIObjectView::draggingUpdated(const ui::DraggingInfo&) {
    if (!dropGate()) return ui::kDragOperationNone;
    // Uses the verdict from entering, so the pasteboard is not decoded again at each move.
    return targetOfDataSourceDrop() || targetOfOSCSendDrop() ? ui::kDragOperationCopy : ui::kDragOperationNone;
}

void KXUIObjectView::draggingExited() { setDropFlags(false, false); }

void KXUIObjectView::concludeDragOperation(const ui::DraggingInfo& info) {
    // Read before the flags are cleared on the next line, since they hold the verdict from
    // entering.
    const bool accepted = targetOfDataSourceDrop() || targetOfOSCSendDrop();
    setDropFlags(false, false);
    // The gate is asked again because the model may have been disabled or changed since the drag
    // entered.
    if (!accepted || !dropGate() || !info.pasteboard) return;
    Ref<KXUIObject> model = myObject();
    if (std::optional<Value> dict = dataSourceDict(*info.pasteboard)) {
        // Converted because the sprite rects are compared in the view's coordinates, not the
        // window's.
        gfx::Point p = convertPointFromWinCoords(info.locationInWindow);
        Ref<KXUIObjectPreset> target;
        {
            std::lock_guard g(spriteLock_);
            for (const PresetSprite& s : presetSprites_)
                if (!s.sprite->locked() && s.sprite->rect().containsPoint(p)) {
                    // If the preset itself is gone, target stays null and the model takes the
                    // drop.
                    target = s.preset.lock();
                    break;
                }
        }
        // Called after spriteLock_ is released, since handling the drop may lead to a layout that
        // needs the lock.
        if (target)
            target->dataSourceDropHappened(*dict);
        else
            model->dataSourceDropHappened(*dict);
        return;
    }
    // An OSC drop goes to the model even when it lands on a preset button.
    if (std::optional<Value> dict = oscSendDict(*info.pasteboard)) model->oscSendDropHappened(*dict);
}
