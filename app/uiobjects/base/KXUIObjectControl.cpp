/*
 * Joins an on-screen control to the KXUIObject it shows. The control holds the item weakly and
 * gives it a link object as its view, so calls run from control to item for state and from item
 * through the link for redraws. Around that pairing it lays out a background sprite and one button
 * per preset, starts and receives drags, saves its grid frame beside the item's snapshot and turns
 * key events into OSC messages. Item, sprites, grid frame and drop flags each have a lock of their
 * own, held briefly and released before redraws are requested.
 */
#include "app/uiobjects/base/KXUIObjectControl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/control/ground/ControlNotifications.h"
#include "app/control/inspectors/DataSourceDragWin.h"
#include "app/control/mirror/J5OSCNode.h"
#include "app/control/mirror/J5OSCNodeValueRef.h"
#include "app/control/mirror/OSCQueryServerLookup.h"
#include "app/control/mirror/OSCSendDrag.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/ColorNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/FormatSupplier.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCPath.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/uitoolbox/KXSpriteManager.h"

// Filled in elsewhere and called from keyPressed, on the main queue, after an Escape key event.
Hook<void()> KXUIObjectControl::leaveMainScreenFullscreen("KXUIObjectControl::leaveMainScreenFullscreen");

// ---- link

Ref<KXUIObjectControlLink> KXUIObjectControlLink::make(const Ref<KXUIObjectControl>& control) {
    // The link stands in for the control in the item's view array. Its methods take a strong
    // reference first, so the control can't go away in mid-call, and fall back to null, false,
    // zero or an empty rectangle once it has gone.
    auto link = makeObject<KXUIObjectControlLink>();
    link->setControl(control);
    return link;
}

Ref<KXUIObject> KXUIObjectControlLink::myObject() const {
    Ref<KXUIObjectControl> c = control();
    return c ? c->myObject() : nullptr;
}

// The way back from the item: setting or clearing the item on the link records it in the control,
// which then redraws itself.
void KXUIObjectControlLink::setMyObject(const Ref<KXUIObject>& object) {
    if (Ref<KXUIObjectControl> c = control()) c->setMyObject(object);
}

void KXUIObjectControlLink::setSpritesNeedUpdate() {
    if (Ref<KXUIObjectControl> c = control()) c->setSpritesNeedUpdate(true);
}

void KXUIObjectControlLink::setNeedsRender() {
    if (Ref<KXUIObjectControl> c = control()) c->setNeedsRender(true);
}

bool KXUIObjectControlLink::drawsInGL() const {
    Ref<KXUIObjectControl> c = control();
    return c && c->drawsInGL();
}

bool KXUIObjectControlLink::mouseIsDown() const {
    Ref<KXUIObjectControl> c = control();
    return c && c->mouseIsDown();
}

uint64_t KXUIObjectControlLink::mouseDownModifierFlags() const {
    Ref<KXUIObjectControl> c = control();
    return c ? c->mouseDownModifierFlags() : 0;
}

bool KXUIObjectControlLink::envHandleInUse() const {
    Ref<KXUIObjectControl> c = control();
    return c && c->envHandleInUse();
}

bool KXUIObjectControlLink::hasWindow() const {
    Ref<KXUIObjectControl> c = control();
    // A control already torn down but still referenced somewhere counts as having no window, so it
    // doesn't pass for a visible view.
    return c && !c->deleted() && c->isInWindow();
}

gfx::Rect KXUIObjectControlLink::visibleRect() const {
    Ref<KXUIObjectControl> c = control();
    return c ? c->cachedVisibleRect() : gfx::Rect();
}

double KXUIObjectControlLink::boundsWidth() const {
    Ref<KXUIObjectControl> c = control();
    // The width comes from the render geometry's logical size, the units sprites are laid out in,
    // and is zero once the control is gone.
    return c ? c->renderGeometry().logicalSize.width : 0;
}

// ---- set-up and teardown

KXUIObjectControl::KXUIObjectControl(const gfx::Rect& frame) : KXSpriteControl(frame) {}

// The link needs a reference to the control itself, which exists only after construction; hence
// generalInit calls this and the constructor doesn't.
Ref<KXUIObjectControlLink> KXUIObjectControl::makeViewLink() {
    return KXUIObjectControlLink::make(selfRef<KXUIObjectControl>());
}

// The base is set up first, since the steps below build on it. makeBgSprite runs here with
// spriteLock_ held, and that is a plain mutex, so makeBgSprite must not take it, nor call
// bgSprite(), or it would deadlock.
void KXUIObjectControl::generalInit() {
    KXSpriteControl::generalInit();
    link_ = makeViewLink();
    {
        std::lock_guard<std::mutex> g(spriteLock_);
        bgSprite_ = makeBgSprite();
    }
    registerForDraggedTypes({kKXDataSourceDragType, kKXOSCSendDragValueType});
}

// The sprite goes to the bottom so that preset buttons, which are added at the top, lie over it.
// Its 1 by 1 rectangle is a placeholder until updateBGAndPresetSprites sizes it. Null comes back
// when there is no sprite manager yet; the layout then tries again.
Ref<KXSprite> KXUIObjectControl::makeBgSprite() {
    Ref<KXSpriteManager> m = spriteManager();
    if (!m) return nullptr;
    Ref<KXSprite> s = m->makeNewSpriteAtBottomForRect(gfx::Rect({0, 0}, {1, 1}));
    if (!s) return nullptr;
    s->setDelegate(selfRef<KXUIObjectControl>());
    s->setActionCallback(&KXUIObjectControl::actionBgSprite);
    s->setDrawCallback(&KXUIObjectControl::drawBgSprite);
    return s;
}

// The early return makes a second call harmless. The item is fetched before the base teardown and
// held strongly, so it is still there to have the link taken off. The two locks are taken one
// after the other, not nested, which leaves no lock order to respect.
void KXUIObjectControl::prepareToBeDeleted() {
    if (objectDeleted()) return;
    setNeedsRender(false);
    Ref<KXUIObject> model = myObject();
    KXSpriteControl::prepareToBeDeleted();
    if (model && link_) model->removeView(link_);
    {
        std::lock_guard<std::mutex> g(modelLock_);
        myObject_.reset();
    }
    std::lock_guard<std::mutex> g(spriteLock_);
    presetSprites_.clear();
}

std::string KXUIObjectControl::description() const {
    Ref<KXUIObject> m = myObject();
    return "<" + className() + ", " + (m ? m->description() : std::string("(null)")) + ">";
}

// ---- model link

Ref<KXUIObject> KXUIObjectControl::myObject() const {
    // The strong reference is taken under the lock but used after it, so callers may call into the
    // item freely. It is null when no item is set or the item has died.
    std::lock_guard<std::mutex> g(modelLock_);
    return myObject_.lock();
}

// Records the item without touching its view array; showModel does that side. The pointer is
// stored even on a deleted control, but no redraw follows then. The lock ends before the redraw
// calls, as code they reach may ask for myObject().
void KXUIObjectControl::setMyObject(const Ref<KXUIObject>& object) {
    {
        std::lock_guard<std::mutex> g(modelLock_);
        myObject_ = object;
    }
    if (deleted()) return;
    if (object) {
        setSpritesNeedUpdate(true);
        setNeedsRender(true);
        return;
    }
    setNeedsRender(true);
    // With no item left to draw, the view itself must be redisplayed, which belongs on the main
    // thread. The weak reference lets the control die while the block is still queued.
    dispatch::asyncMainOrNow(
        [weak = WeakRef<KXUIObjectControl>(std::dynamic_pointer_cast<KXUIObjectControl>(selfControl()))] {
            if (Ref<KXUIObjectControl> c = weak.lock()) c->setNeedsDisplay(true);
        });
}

// Attaches by adding the link to the item's views, or with null detaches it from the item shown
// now. myObject_ isn't written here; it changes through setMyObject.
void KXUIObjectControl::showModel(const Ref<KXUIObject>& object) {
    if (deleted()) return;
    if (object) {
        object->addView(link_);
    } else if (Ref<KXUIObject> old = myObject()) {
        old->removeView(link_);
    }
}

// ---- pass-through

#define KXUIOC_MODEL(fallback)               \
    Ref<KXUIObject> m = model<KXUIObject>(); \
    if (!m) return fallback

// KXUIOC_MODEL declares m, a strong reference that lasts to the end of the method. Without an
// item, setters return having done nothing and getters return the fallback given in the brackets,
// so nothing is remembered for an item attached later.
void KXUIObjectControl::bang() {
    KXUIOC_MODEL();
    m->bang();
}
void KXUIObjectControl::setEnabled(bool flag) {
    KXUIOC_MODEL();
    m->setEnabled(flag);
}
bool KXUIObjectControl::enabled() const {
    KXUIOC_MODEL(false);
    return m->enabled();
}
void KXUIObjectControl::setKey(const std::string& key) {
    KXUIOC_MODEL();
    m->setKey(key);
}
std::string KXUIObjectControl::key() const {
    KXUIOC_MODEL({});
    return m->key();
}
void KXUIObjectControl::setTriggerOnMain(bool flag) {
    KXUIOC_MODEL();
    m->setTriggerOnMain(flag);
}
bool KXUIObjectControl::triggerOnMain() const {
    KXUIOC_MODEL(false);
    return m->triggerOnMain();
}
void KXUIObjectControl::setParameterIndex(int32_t index) {
    KXUIOC_MODEL();
    m->setParameterIndex(index);
}
// With no item the answer is 0, whereas an item whose index was not set answers -1.
int32_t KXUIObjectControl::parameterIndex() const {
    KXUIOC_MODEL(0);
    return m->parameterIndex();
}
void KXUIObjectControl::setUIItemDescription(const std::string& description) {
    KXUIOC_MODEL();
    m->setUIItemDescription(description);
}
std::string KXUIObjectControl::uiItemDescription() const {
    KXUIOC_MODEL({});
    return m->uiItemDescription();
}
void KXUIObjectControl::setLastPublishedOSCQMsg(const Ref<Object>& msg) {
    KXUIOC_MODEL();
    m->setLastPublishedOSCQMsg(msg);
}
Ref<Object> KXUIObjectControl::lastPublishedOSCQMsg() const {
    KXUIOC_MODEL(nullptr);
    return m->lastPublishedOSCQMsg();
}
void KXUIObjectControl::setDelegate(const Ref<Object>& delegate) {
    KXUIOC_MODEL();
    m->setDelegate(delegate);
}
Ref<Object> KXUIObjectControl::delegate() const {
    KXUIOC_MODEL(nullptr);
    return m->delegate();
}
bool KXUIObjectControl::ignoreReceiversIfNotVisible() const {
    KXUIOC_MODEL(false);
    return m->ignoreReceiversIfNotVisible();
}
// Null when there is no item, so callers must check before locking or iterating the array.
Ref<MutLockArray<KXNodeReceiver>> KXUIObjectControl::receiverArray() const {
    KXUIOC_MODEL(nullptr);
    return m->receiverArray();
}
bool KXUIObjectControl::allowPresets() const {
    KXUIOC_MODEL(false);
    return m->allowPresets();
}
Value KXUIObjectControl::getRelevantColorDict() const {
    KXUIOC_MODEL(Value());
    return m->getRelevantColorDict();
}
// A control without an item reports that it is in its default state.
bool KXUIObjectControl::defaultState() const {
    KXUIOC_MODEL(true);
    return m->defaultState();
}
void KXUIObjectControl::resetToDefault() {
    KXUIOC_MODEL();
    m->resetToDefault();
}
void KXUIObjectControl::resetToDefaultAndOutput(bool output) {
    KXUIOC_MODEL();
    m->resetToDefaultAndOutput(output);
}
void KXUIObjectControl::inspecteSenderAtIndex(int64_t index) {
    KXUIOC_MODEL();
    m->inspectSenderAtIndex(index);
}
void KXUIObjectControl::inspectPresetAtIndex(int64_t index) {
    KXUIOC_MODEL();
    m->inspectPresetAtIndex(index);
}
// A null snapshot or empty key is ignored and doesn't erase an earlier entry;
// clearDSDragSourceSnapshotsDict does that. The drop side takes the keys of the drag dictionary as
// receiver kinds, and refuses the whole drag for a kind decodeDataSourceDrag doesn't list or a
// snapshot without a string "src".
void KXUIObjectControl::setDSDragSourceSnapshot(const Value& snap, const std::string& key) {
    KXUIOC_MODEL();
    if (snap.isNull() || key.empty()) return;
    m->setDSDragSourceSnapshot(snap, key);
}
void KXUIObjectControl::clearDSDragSourceSnapshotsDict() {
    KXUIOC_MODEL();
    m->clearDSDragSourceSnapshotsDict();
}
void KXUIObjectControl::dataSourceDropHappened(const Value& dict) {
    KXUIOC_MODEL();
    m->dataSourceDropHappened(dict);
}
void KXUIObjectControl::oscSendDropHappened(const Value& dict) {
    KXUIOC_MODEL();
    m->oscSendDropHappened(dict);
}

// ---- grid

void KXUIObjectControl::setGridFrame(const gfx::Rect& r) {
    // A rectangle is four numbers, so without the lock a reader could see half of an old frame and
    // half of a new one.
    std::lock_guard<std::mutex> g(gridLock_);
    gridFrame_ = r;
}

gfx::Rect KXUIObjectControl::gridFrame() const {
    std::lock_guard<std::mutex> g(gridLock_);
    return gridFrame_;
}

// ---- sprites

Ref<KXSprite> KXUIObjectControl::bgSprite() const {
    // The control holds the sprite weakly, so null is possible at any time;
    // updateBGAndPresetSprites makes a new one when it finds none.
    std::lock_guard<std::mutex> g(spriteLock_);
    return bgSprite_.lock();
}

std::vector<Ref<KXSprite>> KXUIObjectControl::presetSprites() const {
    std::lock_guard<std::mutex> g(spriteLock_);
    std::vector<Ref<KXSprite>> out;
    for (const auto& p : presetSprites_) out.push_back(p.sprite);
    return out;
}

// Matches on the preset's address alone and doesn't dereference it. Null means the preset has no
// button, for example because no layout has run since it was added.
Ref<KXSprite> KXUIObjectControl::presetSpriteFor(const KXUIObjectPreset* preset) const {
    std::lock_guard<std::mutex> g(spriteLock_);
    for (const auto& p : presetSprites_)
        if (p.identity == preset) return p.sprite;
    return nullptr;
}

// The colour is passed on each time, but a redraw is asked for only if it really changed.
void KXUIObjectControl::setClearColor(const ui::Color& c) {
    if (deleted()) return;
    const ui::Color old = clearColor();
    KXSpriteHost::setClearColor(c);
    if (!(old == c)) setNeedsRender(true);
}

void KXUIObjectControl::viewDidMoveToSuperview() {
    KXSpriteControl::viewDidMoveToSuperview();
    formatSupplierMayHaveChanged();
    setNeedsRender(true);
}

// Asks the nearest supplier for its background colour behind the middle of the control: a 100 by
// 40 control asks at (50, 20), converted to the supplier's coordinates if that is a view. Without
// a supplier or a colour the clear colour stays as it was. The change is passed on in either case.
void KXUIObjectControl::formatSupplierMayHaveChanged() {
    if (deleted()) return;
    if (FormatSupplier* supplier = views::nearestFormatSupplier(this)) {
        gfx::Point p{frame().size.width / 2, frame().size.height / 2};
        if (auto* view = dynamic_cast<ui::View*>(supplier)) p = view->convertPointFromView(p, this);
        if (std::optional<ui::Color> c = supplier->bgColorAtPoint(p)) setClearColor(*c);
    }
    views::passFormatSupplierChange(this);
}

void KXUIObjectControl::updateSprites() {
    applyOrientationRule();
    updateBGAndPresetSprites();
    KXSpriteControl::updateSprites();
}

// Returns the text width alone; the layout adds the padding. The cache key is the name with the
// first label's font value, so renaming a preset or changing that font measures afresh. The layout
// lock guards the cache and is recursive, so a layout already holding it can call this.
double KXUIObjectControl::presetLabelWidth(const KXUIObjectPreset& preset) {
    const std::vector<Ref<UIObjectText>> labels = preset.spriteLabels();
    LabelWidth label{preset.presetName(), labels.empty() ? Value() : labels.front()->fontAttribute("NSFont"), 0};
    // Measured once per name and font: the layout runs on every value change.
    std::lock_guard<std::recursive_mutex> g(spriteLayoutLock());
    for (const LabelWidth& known : labelWidths_)
        if (known.name == label.name && known.font == label.font) return known.width;
    // Used when the preset has no label or its font value can't be decoded. That result is cached
    // as well, under the same name and value.
    ui::Font font = ui::Font::systemFont(9);
    if (!labels.empty())
        if (auto f = keyedarchive::fontFromValue(label.font)) font = *f;
    label.width = font.widthOfString(label.name);
    // Once full, the list drops its oldest entry. A hit doesn't move an entry, so this goes by age
    // and not by last use.
    if (labelWidths_.size() >= kLabelWidthsKept) labelWidths_.erase(labelWidths_.begin());
    labelWidths_.push_back(std::move(label));
    return labelWidths_.back().width;
}

// Matches buttons to presets, places them in columns from the left, then gives the background
// sprite the rest of the width. Without a sprite manager nothing is touched. Existing sprites are
// reused, so a button keeps its sprite while its preset stays in the array.
void KXUIObjectControl::updateBGAndPresetSprites() {
    if (deleted()) return;
    Ref<KXSpriteManager> manager = spriteManager();
    if (!manager) return;
    const gfx::Rect b = logicalBounds();
    const double w = b.size.width, h = b.size.height;
    double edge = 0;
    Ref<KXUIObject> m = myObject();
    std::vector<Ref<KXUIObjectPreset>> presets;
    // A copy is taken so that the preset array isn't locked during the layout, and its strong
    // references keep the presets alive until the end.
    if (m) presets = m->presetArray()->lockCreateArrayCopy();

    // One button per preset, kept by the preset's identity.
    std::vector<PresetSprite> kept;
    std::vector<Ref<KXSprite>> dropped;
    {
        // Matched entries are moved out of presetSprites_ as the loop goes, so what remains
        // afterwards belongs to presets no longer in the array. Those sprites are collected in
        // dropped and leave the manager once the lock is released. kept follows the array's order,
        // so reordering presets reorders the buttons.
        std::lock_guard<std::mutex> g(spriteLock_);
        for (const auto& preset : presets) {
            auto it = std::find_if(presetSprites_.begin(), presetSprites_.end(),
                                   [&](const PresetSprite& p) { return p.identity == preset.get(); });
            if (it != presetSprites_.end()) {
                kept.push_back(std::move(*it));
                presetSprites_.erase(it);
                continue;
            }
            Ref<KXSprite> s = manager->makeNewSpriteAtTopForRect(gfx::Rect({0, 0}, {1, 1}));
            if (!s) continue;
            s->setDelegate(selfRef<KXUIObjectControl>());
            s->setDrawCallback(&KXUIObjectControl::drawPresetSprite);
            s->setActionCallback(&KXUIObjectControl::actionPresetSprite);
            // actionPresetSprite reads the preset back from here to know which one was clicked.
            s->setNRUserInfo(preset);
            kept.push_back({preset, preset.get(), s});
        }
        for (auto& p : presetSprites_) dropped.push_back(std::move(p.sprite));
        presetSprites_ = kept;
    }
    manager->removeSpritesFromArray(dropped);

    const bool show = m && m->showPresetButtons();
    if (show && !kept.empty()) {
        const long count = long(kept.size());
        // A row needs at least 15 units of height, and there is at least one row even in a lower
        // control. With h = 50 and 7 presets: rows = 3, columns = (7 + 2) / 3 = 3, holding 3, 3
        // and 1 buttons.
        const long rows = std::max(1L, long(std::floor(h / 15)));
        const long columns = (count + rows - 1) / rows;
        double x = b.origin.x;
        for (long c = 0; c < columns; ++c) {
            const long first = c * rows;
            const long n = std::min(rows, count - first);
            // Each button gives up a unit for the gap. With h = 50 and n = 3, r = floor(47 / 3) =
            // 15 and the buttons sit at y = 35, 19 and 3 above the origin, first preset on top. A
            // preset alone in its column takes the full height.
            const double r = n == 1 ? h : std::floor((h - double(n)) / double(n));
            double cw = 0;
            for (long i = first; i < first + n; ++i)
                if (Ref<KXUIObjectPreset> p = kept[size_t(i)].preset.lock())
                    cw = std::max(cw, presetLabelWidth(*p) + 4);
            // The widest label plus 4 sets the width for the whole column. Widths of 40, 40 and 30
            // put the columns at x = 0, 41 and 82, so edge ends at 112 and the background starts
            // at 113.
            cw = std::ceil(cw);
            double y = b.origin.y + h - r;
            for (long i = first; i < first + n; ++i) {
                kept[size_t(i)].sprite->setRect(gfx::Rect({x, y}, {cw, r}));
                y -= r + 1;
            }
            edge = x + cw;
            if (c + 1 < columns) x += cw + 1;
        }
    }
    // With preset buttons switched off the sprites stay but are hidden and locked, so they neither
    // draw nor take presses, and showing them again needs no new sprites. edge is then still 0 and
    // the background gets the full width.
    for (const auto& p : kept) {
        p.sprite->setLocked(!show);
        p.sprite->setHidden(!show);
    }

    Ref<KXSprite> bg = bgSprite();
    // Covers a control whose sprite manager wasn't there at set-up, or whose background sprite has
    // since gone.
    if (!bg) {
        bg = makeBgSprite();
        std::lock_guard<std::mutex> g(spriteLock_);
        bgSprite_ = bg;
    }
    if (!bg) return;
    if (edge != 0)
        bg->setRect(gfx::Rect({edge + 1, b.origin.y}, {std::floor(w - edge - 1), std::floor(h)}));
    else
        bg->setRect(gfx::Rect(b.origin, {std::floor(w), std::floor(h)}));
}

// Hidden or locked buttons and disabled items ignore the press. The item is told first; only then
// does learning move to the preset, by its row in the preset array at that moment.
void KXUIObjectControl::actionPresetSprite(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite || sprite->hidden() || sprite->locked()) return;
    Ref<KXUIObject> m = myObject();
    if (!m || !m->enabled()) return;
    if (auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo())) {
        m->presetTriggered(preset);
        followLearn(m, m->presetArray()->lockIndexOfIdenticalPtr(preset));
    }
}

Hook<void(const Ref<KXUIObject>&, long)> KXUIObjectControl::learnFollowUp("KXUIObjectControl::learnFollowUp");

// Acts only while hardware learn is on and the item is the one being inspected, so ordinary use of
// a control leaves the inspectors alone.
void KXUIObjectControl::followLearn(const Ref<KXUIObject>& item, long presetRow) {
    if (item && item->inspected() && appservices::hardwareLearnFlag()) learnFollowUp(item, presetRow);
}

// ---- data-source drag source

Value::Data KXUIObjectControl::dataSourceDragData() const {
    // Empty data stands for no item, no snapshots or a failed archive alike, and
    // beginDataSourceDrag takes it as nothing to drag.
    Ref<KXUIObject> m = model<KXUIObject>();
    if (!m) return {};
    Value dict = m->dsDragSourceSnapshotsDict();
    if (!dict.isDictionary() || dict.empty()) return {};
    return keyedarchive::archive(dict).value_or(Value::Data{});
}

// Does nothing if the item is already the source of a drag. The pasteboard is filled before the
// session starts, since drop targets read it as soon as the pointer enters them.
void KXUIObjectControl::beginDataSourceDrag() {
    Ref<KXUIObject> m = model<KXUIObject>();
    if (!m || m->actingAsDSDragSource()) return;
    const Value::Data data = dataSourceDragData();
    if (data.empty()) return;
    auto pb = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!pb) {
        KXLog("\t\terr: dragging pb nil in %s", __PRETTY_FUNCTION__);
        return;
    }
    pb->clearContents();
    pb->declareTypes({kKXDataSourceDragType});
    pb->setData(data, kKXDataSourceDragType);
    // The pointer carries a single blank pixel because the arrow window is what shows the drag.
    Ref<ui::Image> blank = ui::Image::make(1, 1);
    if (!blank) KXLog("\t\terr: couldn't make drag image, %s", __PRETTY_FUNCTION__);
    if (!window()) {
        KXLog("\t\terr: dragging session nil in %s", __PRETTY_FUNCTION__);
        return;
    }
    // The drag arrow runs from where the press took hold of the sprite to the pointer.
    gfx::Point start{0, 0};
    if (Ref<KXSpriteManager> manager = spriteManager())
        if (Ref<KXSprite> inUse = manager->spriteInUse()) start = viewPointFromLogical(inUse->mouseDownCoords());
    // Must be set before followDragWithArrow, which returns at once when it finds the flag down.
    // Lowering it after the drag makes the next timed call stop.
    dragArrowRunning_.store(true);
    followDragWithArrow(views::displayCoordsOfLocalPoint(this, start));
    dragPasteboard(pb, blank, ui::kDragOperationCopy);
    dragArrowRunning_.store(false);
}

// Moves the arrow, then schedules itself again in 0.03 seconds, about 33 times a second, until the
// flag falls or the control dies. If the pointer position can't be read, that step is skipped and
// the timer goes on. The start point stays fixed in screen coordinates.
void KXUIObjectControl::followDragWithArrow(gfx::Point startInScreen) {
    if (!dragArrowRunning_.load()) return;
    if (std::optional<gfx::Point> pointer = ui::Event::mouseLocation())
        DataSourceDragWin::mainDataSourceDragWin()->dragMovedTo(*pointer, startInScreen);
    WeakRef<KXUIObjectControl> weak = std::dynamic_pointer_cast<KXUIObjectControl>(selfControl());
    dispatch::after(0.03, dispatch::main(), [weak, startInScreen] {
        if (Ref<KXUIObjectControl> c = weak.lock()) c->followDragWithArrow(startInScreen);
    });
}

void KXUIObjectControl::draggingSessionWillBegin() {
    // Marked only once the session runs: a drag that never began must not refuse later drops.
    if (Ref<KXUIObject> m = model<KXUIObject>()) m->setActingAsDSDragSource(true);
}

// The sprite pressed at the start of the drag is released here, after the item's source mark is
// gone, so the next press starts afresh.
void KXUIObjectControl::draggingSessionEnded(unsigned) {
    endDataSourceDrag();
    if (Ref<KXSpriteManager> manager = spriteManager()) manager->setSpriteInUse(nullptr);
}

void KXUIObjectControl::endDataSourceDrag() {
    dragArrowRunning_.store(false);
    if (Ref<DataSourceDragWin> arrow = DataSourceDragWin::mainDataSourceDragWin()) arrow->hide();
    if (Ref<KXUIObject> m = model<KXUIObject>()) m->setActingAsDSDragSource(false);
}

// All or nothing: one unknown kind, or one snapshot that isn't a dictionary with a string "src",
// refuses the whole drag. The data comes from a pasteboard, so its shape is checked before use.
std::optional<Value> KXUIObjectControl::decodeDataSourceDrag(const Value::Data& data) {
    std::optional<Value> root = keyedarchive::unarchive(data);
    if (!root || !root->isDictionary() || root->empty()) return std::nullopt;
    for (const auto& [kind, snap] : root->asDictionary()) {
        const bool known = kind == "FloatNodeReceiver" || kind == "BoolNodeReceiver" || kind == "StringNodeReceiver" ||
                           kind == "ColorNodeReceiver" || kind == "IndexNodeReceiver";
        if (!known || !snap.isDictionary() || !snap["src"].isString()) {
            KXLog("\t\terr: drag data isn't a data-source drag, %s", __PRETTY_FUNCTION__);
            return std::nullopt;
        }
    }
    return root;
}

// ---- drop target

bool KXUIObjectControl::dropGatePasses() const {
    // Tested on entering, on each move and again at the drop, because the item may be disabled or
    // replaced in between. The last condition stops an item from being dropped on itself.
    if (deleted() || preventClickInspect()) return false;
    Ref<KXUIObject> m = myObject();
    return m && m->enabled() && !m->actingAsDSDragSource();
}

// Finds out what the item takes by having it make a disabled receiver and testing its type, so a
// subclass that overrides makeReceiverWithSrc needs no list here. Receivers derived from the named
// kind pass too. The probe is torn down at once and isn't added to the item. IndexNodeReceiver
// matches no branch and is refused.
bool KXUIObjectControl::acceptsReceiverKind(const std::string& kind) const {
    Ref<KXUIObject> m = myObject();
    if (!m) return false;
    Ref<KXNodeReceiver> probe = m->makeReceiverWithSrc("/<No Src Chosen>", false);
    if (!probe) return false;
    bool ok = false;
    if (kind == "FloatNodeReceiver")
        ok = std::dynamic_pointer_cast<FloatNodeReceiver>(probe) != nullptr;
    else if (kind == "BoolNodeReceiver")
        ok = std::dynamic_pointer_cast<BoolNodeReceiver>(probe) != nullptr;
    else if (kind == "StringNodeReceiver")
        ok = std::dynamic_pointer_cast<StringNodeReceiver>(probe) != nullptr;
    else if (kind == "ColorNodeReceiver")
        ok = std::dynamic_pointer_cast<ColorNodeReceiver>(probe) != nullptr;
    probe->prepareToBeDeleted();
    return ok;
}

void KXUIObjectControl::setDropFlags(bool dataSource, bool oscSend) {
    {
        std::lock_guard<std::mutex> g(dsDropLock_);
        targetOfDataSourceDrop_ = dataSource;
        targetOfOSCSendDrop_ = oscSend;
    }
    setNeedsRender(true);
}

bool KXUIObjectControl::targetOfDataSourceDrop() const {
    std::lock_guard<std::mutex> g(dsDropLock_);
    return targetOfDataSourceDrop_;
}

bool KXUIObjectControl::targetOfOSCSendDrop() const {
    std::lock_guard<std::mutex> g(dsDropLock_);
    return targetOfOSCSendDrop_;
}

namespace {
// The sender-type bit an OSC-send drop of a value of this type needs (0: refused).
int64_t senderBitForValueType(int32_t type) {
    switch (type) {
        case 1:
        case 5: return 2;
        case 2:
        case 6: return 4;
        case 3: return 8;
        case 8: return 16;
        case 11:
        case 12: return 32;
        default: return 0;
    }
}
}  // namespace

// Data-source data has priority: if present but unusable, the drop is refused without looking for
// OSC-send data. One kind the item can take is enough to accept. The flags are raised on
// acceptance alone, and draggingUpdated relies on that.
unsigned KXUIObjectControl::acceptedOperationForPasteboard(const ui::Pasteboard& pb) {
    Ref<KXUIObject> m = myObject();
    if (!m) return ui::kDragOperationNone;
    if (auto data = pb.dataForType(kKXDataSourceDragType)) {
        std::optional<Value> dict = decodeDataSourceDrag(*data);
        if (!dict) return ui::kDragOperationNone;
        for (const auto& [kind, snap] : dict->asDictionary()) {
            if (!acceptsReceiverKind(kind)) continue;
            setDropFlags(true, false);
            return ui::kDragOperationCopy;
        }
        return ui::kDragOperationNone;
    }
    if (pb.dataForType(kKXOSCSendDragValueType)) {
        if (!acceptableOSCSendDrop(pb, *m)) return ui::kDragOperationNone;
        setDropFlags(false, true);
        return ui::kDragOperationCopy;
    }
    return ui::kDragOperationNone;
}

// Returns the drag dictionary if the item can send to the dragged node, otherwise nothing. The
// node is looked up in the live server's address space and not created, so a drag naming a server
// or node that has gone is refused. It must be the node's first value and its only one.
std::optional<Value> KXUIObjectControl::acceptableOSCSendDrop(const ui::Pasteboard& pb, const KXUIObject& item) {
    auto data = pb.dataForType(kKXOSCSendDragValueType);
    if (!data) return std::nullopt;
    std::optional<Value> dict = oscsenddrag::dragDictFromData(*data);
    if (!dict) return std::nullopt;
    std::optional<oscsenddrag::ValueDrag> drag = oscsenddrag::readValueDrag(*dict);
    if (!drag) return std::nullopt;
    Ref<J5OSCQueryServerProtocol> server = oscqueryservers::finder(drag->serverName);
    if (!server) return std::nullopt;
    Ref<J5OSCNodeValueRef> ref = J5OSCNodeValueRef::createWithSnapshot(drag->snap);
    if (!ref) return std::nullopt;
    if (ref->index() != 0) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value isn't the first item, %s", __PRETTY_FUNCTION__);
        return std::nullopt;
    }
    Ref<J5OSCAddressSpace> space = server->addressSpace();
    auto node =
        space ? std::dynamic_pointer_cast<J5OSCNode>(space->findNodeForAddress(ref->address(), false)) : nullptr;
    Ref<J5OSCNodeValue> value = node ? node->nodeValue() : nullptr;
    if (!value) return std::nullopt;
    if (value->numberOfValues() >= 2) {
        KXLog("\t\terr: can't drag to this UI item, dragged node value requires a list, %s", __PRETTY_FUNCTION__);
        return std::nullopt;
    }
    // The type becomes a single bit tested against the mask of sub-types the item offers. Type 6
    // gives 4, which passes for a mask of 6 (4 + 2) and fails for a mask of 2; type 7 gives 0 and
    // is refused outright.
    const int64_t bit = senderBitForValueType(value->valTypeForIndex(ref->index()));
    if (bit == 0 || !(item.oscSenderTypes().bits() & bit)) return std::nullopt;
    return dict;
}

unsigned KXUIObjectControl::draggingEntered(const ui::DraggingInfo& info) {
    if (!dropGatePasses() || !info.pasteboard) return ui::kDragOperationNone;
    return acceptedOperationForPasteboard(*info.pasteboard);
}

// This runs repeatedly as the pointer moves, so a drag accepted once is answered from the flags
// without decoding the pasteboard again. A drag not accepted so far is examined afresh.
unsigned KXUIObjectControl::draggingUpdated(const ui::DraggingInfo& info) {
    if (!dropGatePasses()) return ui::kDragOperationNone;
    if (targetOfDataSourceDrop() || targetOfOSCSendDrop()) return ui::kDragOperationCopy;
    return draggingEntered(info);
}

void KXUIObjectControl::draggingExited() { setDropFlags(false, false); }

// The highlight goes first, so it is cleared even when the drop is then turned down.
void KXUIObjectControl::concludeDragOperation(const ui::DraggingInfo& info) {
    setDropFlags(false, false);
    if (!dropGatePasses() || !info.pasteboard) return;
    Ref<KXUIObject> m = myObject();
    const ui::Pasteboard& pb = *info.pasteboard;
    if (auto data = pb.dataForType(kKXDataSourceDragType)) {
        std::optional<Value> dict = decodeDataSourceDrag(*data);
        if (!dict) return;
        // Goes from window to view to logical coordinates, the space in which the sprites'
        // rectangles are kept.
        const gfx::Point p = logicalPointFromView(convertPointFromView(info.locationInWindow, nullptr));
        Ref<KXUIObjectPreset> target;
        {
            // Hit-tested like a press: against a complete layout.
            layOutSpritesIfNeeded();
            // Holds the layout still while the buttons are tested. The preset found is kept by a
            // strong reference and told of the drop after the lock is released.
            std::lock_guard<std::recursive_mutex> g(spriteLayoutLock());
            for (const auto& preset : m->presetArray()->lockCreateArrayCopy()) {
                Ref<KXSprite> s = presetSpriteFor(preset.get());
                // Hidden buttons don't count, so with preset buttons switched off the drop goes to
                // the item itself.
                if (s && !s->hidden() && s->rect().containsPoint(p)) {
                    target = preset;
                    break;
                }
            }
        }
        if (target) {
            target->dataSourceDropHappened(*dict);
            return;
        }
        m->dataSourceDropHappened(*dict);
    }
    if (auto data = pb.dataForType(kKXOSCSendDragValueType))
        if (std::optional<Value> dict = oscsenddrag::dragDictFromData(*data))
            if (oscsenddrag::readValueDrag(*dict)) m->oscSendDropHappened(*dict);
}

// ---- snapshots

Value KXUIObjectControl::createSnapshot() {
    // A deleted control gives null, but a live one without an item still gives a dictionary, so
    // its grid frame can be saved.
    if (deleted()) return Value();
    Ref<KXUIObject> m = myObject();
    Value snap = m ? m->createSnapshot() : Value::dictionary();
    if (!snap.isDictionary()) snap = Value::dictionary();
    const gfx::Rect r = gridFrame();
    // An all-zero frame isn't written. Loading a snapshot without the key gives a zero frame
    // again, so nothing is lost.
    if (!(r.origin.x == 0 && r.origin.y == 0 && r.size.width == 0 && r.size.height == 0))
        snap.set("grdFrm", windowgeom::stringFromRect(r));
    return snap;
}

namespace {
// A missing or non-text entry gives a zero frame, and so does one with an infinite or NaN number,
// which would otherwise spread through the layout.
gfx::Rect gridFrameFromSnapshot(const Value& snap) {
    const Value& v = snap["grdFrm"];
    if (!v.isString()) return {};
    const gfx::Rect r = windowgeom::rectFromString(v.asString());
    const bool finite = std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
                        std::isfinite(r.size.height);
    return finite ? r : gfx::Rect();
}
}  // namespace

// Shared by the four loaders. The grid frame is set before the item loads, and even when there is
// no item; a snapshot without a frame resets it to zero. A null snapshot changes nothing.
void KXUIObjectControl::loadIntoModel(const Value& snap, const std::function<void(KXUIObject&)>& load) {
    if (deleted() || snap.isNull()) return;
    setGridFrame(gridFrameFromSnapshot(snap));
    if (Ref<KXUIObject> m = myObject()) load(*m);
}

void KXUIObjectControl::loadSnapshot(const Value& snap) {
    loadIntoModel(snap, [&](KXUIObject& m) { m.loadSnapshot(snap); });
}

void KXUIObjectControl::loadSnapshotAndOutput(const Value& snap, bool output) {
    loadIntoModel(snap, [&](KXUIObject& m) { m.loadSnapshotAndOutput(snap, output); });
}

void KXUIObjectControl::loadLocalSnapshot(const Value& snap) {
    loadIntoModel(snap, [&](KXUIObject& m) { m.loadLocalSnapshot(snap); });
}

void KXUIObjectControl::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    loadIntoModel(snap, [&](KXUIObject& m) { m.loadLocalSnapshotAndOutput(snap, output); });
}

// ---- key input

namespace {
// Names for the characters that would make a pattern, a deeper path or a name the sanitiser
// folds into another key's.
const char* escapedKeyCharacter(char c) {
    switch (c) {
        case '*': return "Asterisk";
        case '?': return "Question";
        case '[': return "LeftBracket";
        case ']': return "RightBracket";
        case '{': return "LeftBrace";
        case '}': return "RightBrace";
        case ',': return "Comma";
        case '/': return "Slash";
        case '#': return "Hash";
        default: return nullptr;
    }
}
}  // namespace

// Named keys go by key code and the rest by the characters typed, so "a" gives "/Key/a" and "["
// gives "/Key/LeftBracket". In a longer string each special character is replaced where it stands:
// "a/b" gives "aSlashb".
std::string KXUIObjectControl::keyPathForEvent(const ui::Event& e) {
    std::string name;
    switch (e.keyCode) {
        case ui::keycode::Return: name = "Return"; break;
        case ui::keycode::Slash:
            // With Shift or Option held this key types another character, so the name is left
            // empty and comes from the characters: "?" becomes "Question".
            if (!(e.modifierFlags & (ui::kShiftKeyMask | ui::kAlternateKeyMask))) name = "Slash";
            break;
        case ui::keycode::Delete: name = "Delete"; break;
        case ui::keycode::Escape: name = "Esc"; break;
        case ui::keycode::LeftArrow: name = "Left"; break;
        case ui::keycode::RightArrow: name = "Right"; break;
        case ui::keycode::DownArrow: name = "Down"; break;
        case ui::keycode::UpArrow: name = "Up"; break;
        default: break;
    }
    if (name.empty()) {
        const std::string& chars = e.characters;
        if (chars.size() == 1 && escapedKeyCharacter(chars[0])) {
            name = escapedKeyCharacter(chars[0]);
        } else {
            for (char c : chars) {
                if (const char* escaped = escapedKeyCharacter(c))
                    name += escaped;
                else
                    name.push_back(c);
            }
        }
    }
    return osc::stringBySanitizingForOSCPath("/Key/" + name);
}

void KXUIObjectControl::keyPressed(const ui::Event& e) {
    if (e.type != ui::EventType::KeyDown && e.type != ui::EventType::KeyUp) return;
    const std::string address = keyPathForEvent(e);
    // "/Key/" alone is 5 characters, so an address no longer than that names no key and is logged
    // and dropped, as with an event that carries no characters.
    Ref<OSCMessage> msg = address.size() > 5 ? OSCMessage::createWithAddress(address) : nullptr;
    if (!msg) {
        KXLog("\t\terr: msg was nil for address %s, %s", address.c_str(), "+[KXUIObjectControl keyPressed:]");
        return;
    }
    // The message carries true for a press and false for a release, so a receiver can follow how
    // long a key is held.
    msg->addBOOL(e.type == ui::EventType::KeyDown);
    const Ref<OSCAddressSpace>& space = OSCAddressSpace::mainAddressSpace();
    if (!space) return;
    // The node is made first, so that a receiver learning keys finds every key's node.
    Ref<OSCNode> node = space->findNodeForAddress(address, true);
    space->dispatchMessage(msg);
    // Posted after the dispatch, so whoever listens for detected keys finds a node that has
    // already been sent its message.
    if (node) controlnotes::postDetect(KXKeyDetectNotification, node);
    // Leaving full screen pushes the display list under its write lock: decide and act on a
    // later turn of the main loop, outside whatever the caller holds.
    if (e.keyCode == ui::keycode::Escape)
        dispatch::async(dispatch::main(), [] { KXUIObjectControl::leaveMainScreenFullscreen(); });
}
