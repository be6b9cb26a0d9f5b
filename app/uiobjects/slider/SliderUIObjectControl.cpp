/*
 * Lays out, draws and handles the mouse for one slider, shown as a bar or a rotary, and builds its
 * contextual menu. updateSprites() turns the model's values into rectangles for the background,
 * head, envelope handles and marks, and stores them in layout_, which spriteLock_ guards along
 * with the sprite references and bgPath_. A mouse action on a sprite goes through
 * actionPrologue(), is turned into a normalized value by valueFromPointer(), and is written to the
 * model, which the next layout reads back. drawOffscreen() fills render_ before it draws the
 * sprites, and the draw callbacks read their model, colours and layout from there, so they depend
 * on being called within that pass.
 */
#include "app/uiobjects/slider/SliderUIObjectControl.h"

#include <algorithm>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/control/ground/NumFXAssetProtocol.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "app/control/numfx/manager/NumFXChainManager.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
using sliderlayout::Layout;

// The first receiver of the slider, made when it has none.
Ref<SliderFloatNodeReceiver> firstReceiver(SliderUIObject& s) {
    Ref<KXNodeReceiver> r = s.receiverArray()->lockFirstObject();
    if (!r) r = s.createNewReceiver();
    // The cast gives null when the first receiver is of another type. No second receiver is made
    // in that case, and useDataSource() then changes nothing.
    return std::dynamic_pointer_cast<SliderFloatNodeReceiver>(r);
}

void useDataSource(SliderUIObject& s, const std::string& address) {
    if (address.empty()) return;
    if (Ref<SliderFloatNodeReceiver> r = firstReceiver(s)) {
        r->setSrcString(address);
        r->setEnabled(true);
    }
}

// The effects of a chosen asset replace the chain of the slider's first receiver, which uses
// its chain from then on; a slider without receivers is left alone.
void useNumFXEffects(SliderUIObject& s, const std::vector<Ref<NumFXObject>>& effects) {
    auto r = std::dynamic_pointer_cast<SliderFloatNodeReceiver>(s.receiverArray()->lockFirstObject());
    if (!r) return;
    if (!r->useNumFX()) r->setUseNumFX(true);
    // Read after the flag is set, so a chain that came with the switch is reused; a new one is
    // made only if there is still none.
    Ref<NumFXChain> chain = r->numFXChain();
    if (!chain) {
        chain = NumFXChainManager::mainManager()->createNumFXChain();
        if (!chain) return;
        r->setNumFXChain(chain);
    }
    // The old effects go first, so the chain ends up with exactly the given effects in their
    // order. An empty vector leaves an empty chain.
    chain->prepAndRemoveAllObjects();
    for (const Ref<NumFXObject>& fx : effects) chain->addObject(fx);
}

void useNumFX(SliderUIObject& s, const std::string& className) {
    // A class name that yields no object leaves the present chain as it is.
    if (Ref<NumFXObject> fx = ClassRegistry::shared().createAs<NumFXObject>(className)) useNumFXEffects(s, {fx});
}

// Every item of the menu tree that carries a number-effect asset puts its effects in the chain.
void bindNumFXAssetItems(const Ref<KXMenuRep>& menu, const Ref<SliderUIObject>& slider) {
    // The action holds the slider weakly, so a menu item's closure does not keep a removed slider
    // alive; it does nothing once the slider is gone.
    const WeakRef<SliderUIObject> weak = slider;
    for (const Ref<KXMenuItemRep>& item : menu->itemArray()->lockCreateArrayCopy()) {
        if (Ref<KXMenuRep> sub = item->submenu()) bindNumFXAssetItems(sub, slider);
        const Ref<Object> held = item->representedObject();
        auto* asset = dynamic_cast<NumFXAssetProtocol*>(held.get());
        if (!asset) continue;
        // Shares ownership with held but points at the asset interface, so the asset stays alive
        // for as long as the action that captured it.
        const std::shared_ptr<NumFXAssetProtocol> ref(held, asset);
        item->setTarget(slider);
        item->setAction([weak, ref](Object*) {
            Ref<SliderUIObject> s = weak.lock();
            // With no slider or no effects made from the asset this is empty, and the chain is
            // left untouched. An asset that yields an empty array still clears the chain.
            auto effects = s ? NumFXChainManager::mainManager()->createObjectArrayFromAssetRef(ref) : std::nullopt;
            if (effects) useNumFXEffects(*s, *effects);
        });
    }
}

}  // namespace

const Ref<KXSpriteControlRenderList>& SliderUIObjectControl::sliderRenderList() {
    // Allocated on first use and never deleted, so the returned reference stays valid even while
    // other static objects are being destroyed at exit.
    static auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

void SliderUIObjectControl::generalInit() {
    KXUIObjectControl::generalInit();
    // The sprites are made before spriteLock_ is taken, and the lock covers only the storing. The
    // right envelope handle is made last and at the top; its draw callback gives back the clip
    // that drawBgSprite() leaves in force for the handles.
    Ref<KXSprite> head =
        makeSprite(&SliderUIObjectControl::drawSliderHeadSprite, &SliderUIObjectControl::actionSliderHeadSprite);
    Ref<KXSprite> left =
        makeSprite(&SliderUIObjectControl::drawLeftEnvSprite, &SliderUIObjectControl::actionLeftEnvSprite);
    Ref<KXSprite> right =
        makeSprite(&SliderUIObjectControl::drawRightEnvSprite, &SliderUIObjectControl::actionRightEnvSprite);
    std::lock_guard g(spriteLock_);
    headSprite_ = head;
    leftEnvSprite_ = left;
    rightEnvSprite_ = right;
}

Ref<KXSprite> SliderUIObjectControl::makeSprite(void (SliderUIObjectControl::*draw)(const Ref<KXSprite>&),
                                                void (SliderUIObjectControl::*action)(const Ref<KXSprite>&)) {
    Ref<KXSpriteManager> manager = spriteManager();
    // The 1 by 1 rectangle is a placeholder until updateSprites() sets the real one. Without a
    // sprite manager the result is null, and the callers store and later test that null.
    Ref<KXSprite> s = manager ? manager->makeNewSpriteAtTopForRect(gfx::Rect(0, 0, 1, 1)) : nullptr;
    if (!s) return nullptr;
    s->setDelegate(selfRef<SliderUIObjectControl>());
    s->setDrawCallback(draw);
    s->setActionCallback(action);
    return s;
}

Ref<SliderUIObject> SliderUIObjectControl::slider() const { return model<SliderUIObject>(); }

// The control holds this sprite and both envelope sprites weakly, so each getter can return null
// and callers must test the result. The lock covers the member, not the use of the returned
// sprite.
Ref<KXSprite> SliderUIObjectControl::sliderHeadSprite() const {
    std::lock_guard g(spriteLock_);
    return headSprite_.lock();
}
Ref<KXSprite> SliderUIObjectControl::leftEnvSprite() const {
    std::lock_guard g(spriteLock_);
    return leftEnvSprite_.lock();
}
Ref<KXSprite> SliderUIObjectControl::rightEnvSprite() const {
    std::lock_guard g(spriteLock_);
    return rightEnvSprite_.lock();
}

// Marks are matched by address, and an address can be reused after a mark is freed. The check on
// the weak reference keeps a new mark from being given the sprite of a dead one.
Ref<KXSprite> SliderUIObjectControl::markSpriteFor(const SliderUIObjectMark* mark) const {
    std::lock_guard g(spriteLock_);
    for (const auto& m : markSprites_)
        if (m.identity == mark && !m.mark.expired()) return m.sprite;
    return nullptr;
}

gfx::Rect SliderUIObjectControl::lockIconRect() const {
    std::lock_guard g(spriteLock_);
    return layout_.lockIcon;
}

std::shared_ptr<const gfx::Path> SliderUIObjectControl::bgPath() const {
    std::lock_guard g(spriteLock_);
    return bgPath_;
}

// Returns a copy, so a caller works with one consistent layout even if updateSprites() replaces
// layout_ meanwhile.
Layout SliderUIObjectControl::currentLayout() const {
    std::lock_guard g(spriteLock_);
    return layout_;
}

// Gives each shown text with the width it needs and the width it has. Name and value are separate
// entries when their heights fit above each other or one is empty, otherwise they are joined. With
// both 12 high, a height of 24 keeps them apart and 20 joins them; widths of 30 and 20 then need
// 30 + 20 + 6 = 56.
std::vector<KXUIObjectControl::ShownText> SliderUIObjectControl::shownTexts() const {
    Ref<SliderUIObject> m = slider();
    if (!m || !m->valueText() || !m->sliderNameText()) return {};
    const gfx::Rect B = currentLayout().bg;
    const std::string value = m->valueText()->string(), name = m->sliderNameText()->string();
    const gfx::Size v = sliderdraw::textSize(value, *m->valueText()->sharedFontAttributes());
    const gfx::Size n = sliderdraw::textSize(name, *m->sliderNameText()->sharedFontAttributes());
    // Two points from each end, and two between the texts.
    if (name.empty() || value.empty() || n.height + v.height <= B.height())
        return {{name, n.width + 4, B.width()}, {value, v.width + 4, B.width()}};
    return {{name + " " + value, n.width + v.width + 6, B.width()}};
}

void SliderUIObjectControl::setRotaryPossibleFlag(bool flag) {
    // The exchange stores the flag and returns the old one in a single step, so only a real change
    // asks for new sprites and a redraw.
    if (rotaryPossibleFlag_.exchange(flag) == flag) return;
    setSpritesNeedUpdate(true);
    setNeedsRender(true);
}

void SliderUIObjectControl::setRotaryFlag(bool flag) {
    // The first test stops the exchange, so rotaryFlag_ keeps its value while rotary display is
    // not possible.
    if (!rotaryPossibleFlag() || rotaryFlag_.exchange(flag) == flag) return;
    setSpritesNeedUpdate(true);
    setNeedsRender(true);
}

// Uses the background sprite's present rectangle. A deleted control, or one without that sprite,
// gives the zero point, which a caller cannot tell from a real point there.
gfx::Point SliderUIObjectControl::rotaryPointForNormVal(double v, bool innerDiameter) const {
    Ref<KXSprite> bg = deleted() ? nullptr : bgSprite();
    return bg ? sliderlayout::rotaryPointForNormVal(bg->rect(), v, innerDiameter) : gfx::Point();
}

double SliderUIObjectControl::rotaryValForPoint(gfx::Point p) const {
    Ref<KXSprite> bg = deleted() ? nullptr : bgSprite();
    return bg ? sliderlayout::rotaryValForPoint(bg->rect(), p) : 0;
}

// ---- layout

void SliderUIObjectControl::updateSprites() {
    // The base class goes first, because the layout below starts from the background sprite's
    // rectangle.
    KXUIObjectControl::updateSprites();
    if (deleted()) return;
    Ref<SliderUIObject> m = slider();
    Ref<KXSprite> bg = bgSprite();
    if (!m || !bg) return;
    // Laid out now: the mode changes without asking for another layout.
    if (rotaryPossibleFlag() &&
        rotaryFlag_.exchange(sliderlayout::wantsRotary(renderGeometry().frameSize)) != rotaryFlag())
        setNeedsRender(true);
    const bool rotary = rotaryFlag();

    const std::vector<Ref<SliderUIObjectMark>> marks = m->markArray()->lockCreateArrayCopy();
    std::vector<double> markValues;
    markValues.reserve(marks.size());
    // Marks store values in the slider's range while the layout works with normalized ones.
    // markValues has one entry per mark in the same order, which the indexing of l.marks further
    // down relies on.
    for (const auto& mark : marks) markValues.push_back(m->convertRangedToVal(mark->markValue()));
    std::optional<double> radius;
    if (std::optional<sliderdraw::Colors> colors = sliderdraw::Colors::forSlider(*m)) radius = colors->radius;

    const gfx::Rect B = bg->rect();
    const Layout previous = currentLayout();
    Layout l = sliderlayout::layoutSlider(B, rotary, m->value(), m->minEnv(), m->maxEnv(), markValues,
                                          invertValVertPos(), radius, &previous);
    if (l.bg != B) bg->setRect(l.bg);
    if (Ref<KXSprite> s = sliderHeadSprite()) s->setRect(l.head);
    if (Ref<KXSprite> s = leftEnvSprite()) s->setRect(l.leftEnv);
    if (Ref<KXSprite> s = rightEnvSprite()) s->setRect(l.rightEnv);

    // One sprite per mark, kept by the mark's identity.
    Ref<KXSpriteManager> manager = spriteManager();
    std::vector<MarkSprite> kept;
    std::vector<Ref<KXSprite>> dropped;
    const bool locked = gSliderMarksLocked.load();
    {
        // Sprites already made are moved from markSprites_ to kept, and only marks without one get
        // a new sprite. Whatever is left in markSprites_ afterwards belongs to marks that are no
        // longer in the model. For example, with sprites for A, B and C and marks A, C and D, the
        // sprites of A and C are kept, D gets a new one and B's is dropped.
        std::lock_guard g(spriteLock_);
        for (size_t i = 0; i < marks.size(); ++i) {
            const Ref<SliderUIObjectMark>& mark = marks[i];
            auto it = std::find_if(markSprites_.begin(), markSprites_.end(),
                                   [&](const MarkSprite& s) { return s.identity == mark.get(); });
            Ref<KXSprite> sprite;
            if (it != markSprites_.end()) {
                sprite = std::move(it->sprite);
                markSprites_.erase(it);
            } else if (manager) {
                sprite = manager->makeNewSpriteAtTopForRect(gfx::Rect(0, 0, 1, 1));
                if (sprite) {
                    sprite->setDelegate(selfRef<SliderUIObjectControl>());
                    sprite->setDrawCallback(&SliderUIObjectControl::drawMarkSprite);
                    sprite->setActionCallback(&SliderUIObjectControl::actionMarkSprite);
                    // actionMarkSprite() finds the mark again through this reference.
                    sprite->setNRUserInfo(mark);
                }
            }
            if (!sprite) continue;
            sprite->setRect(l.marks[i]);
            sprite->setLocked(locked);
            kept.push_back({mark, mark.get(), sprite});
        }
        for (auto& s : markSprites_) dropped.push_back(std::move(s.sprite));
        markSprites_ = std::move(kept);
        // A layout without a path leaves the earlier path in use. This must come before the next
        // line, which moves l away.
        if (l.bgPath) bgPath_ = l.bgPath;
        layout_ = std::move(l);
    }
    if (manager && !dropped.empty()) manager->removeSpritesFromArray(dropped);
}

// ---- mouse

void SliderUIObjectControl::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    if (Ref<SliderUIObject> m = slider()) {
        // A shift click only toggles whether the slider is inspected and never reaches the base
        // class, so it does not start a value change. It is swallowed even when inspecting by
        // click is prevented.
        if (e.modifierFlags & ui::kShiftKeyMask) {
            if (!preventClickInspect()) {
                if (m->inspected())
                    SliderUIObject::uninspectThisObject(m.get());
                else
                    SliderUIObject::inspectThisObjectToo(m);
            }
            return;
        }
        if (!m->inspected() && !preventClickInspect()) SliderUIObject::inspectThisObject(m);
    }
    KXUIObjectControl::mouseDown(e);
}

// Returns true only when the caller may go on to change a value. Right button gestures are dealt
// with here and always end in false. The UI lock is tested last, so a locked slider still offers
// its menu, inspection and data source drag, while a disabled one offers none of them.
bool SliderUIObjectControl::actionPrologue(const Ref<KXSprite>& sprite, const Ref<SliderUIObject>& m) {
    if (!sprite || deleted() || !m || !m->enabled()) return false;
    // Drags carry the same action type for either button, so the button is taken from the event
    // that began the gesture.
    const bool rightGesture = mouseDownEventType() == kKXSpriteRightMouseDown;
    switch (sprite->lastActionType()) {
        case kKXSpriteMouseDragged:
            if (!rightGesture) break;
            if (m->canActAsDSDragSource()) beginDataSourceDrag();
            return false;
        case kKXSpriteRightMouseUp:
            if (sprite->lastActionInBounds()) openContextualMenu();
            return false;
        case kKXSpriteRightMouseDown:
            if (!m->inspected()) SliderUIObject::inspectThisObject(m);
            return false;
        default: break;
    }
    return !m->lockUIFlag() && !rightGesture;
}

std::optional<double> SliderUIObjectControl::valueFromPointer(const Ref<KXSprite>& sprite, Role role) const {
    Ref<KXSprite> bg = bgSprite();
    if (!bg) return std::nullopt;
    // Both rectangles from one layout: the render pass may be laying the sprites out.
    gfx::Rect B, r;
    gfx::Point delta;
    {
        std::lock_guard<std::recursive_mutex> g(spriteLayoutLock());
        B = bg->rect();
        r = sprite->rect();
        delta = sprite->mouseDownDelta();
    }
    // A rotary has no handle to drag along an axis, so the role is ignored and the pointer's
    // position alone gives the value. The negated comparison also rejects a width that is not a
    // number.
    if (rotaryFlag()) {
        if (!(B.width() >= 1)) return std::nullopt;
        return sliderlayout::clampNorm(sliderlayout::rotaryValForPoint(B, sprite->lastActionCoords()));
    }
    if (role == Role::Background) return sliderlayout::barValForX(B, sprite->lastActionCoords().x);
    // Handles follow their own centre rather than the pointer, so grabbing one off centre does not
    // make it jump. With r.x() 40, width 10 and delta.x 15, the value is taken at x = 60.
    return sliderlayout::barValForX(B, r.x() + delta.x + r.width() / 2);
}

// Replaces a value with that of the mark it should snap to, if there is one. The mark's value is
// converted from the slider's range and clamped, and an empty value passes through.
std::optional<double> SliderUIObjectControl::snapped(const SliderUIObject& m, std::optional<double> v) const {
    if (!v) return v;
    if (Ref<SliderUIObjectMark> mark = m.findMarkToSnapToFromVal(*v, viewLink().get()))
        return sliderlayout::clampNorm(m.convertRangedToVal(mark->markValue()));
    return v;
}

void SliderUIObjectControl::armSoftTakeoverIfReceiving(SliderUIObject& m) {
    bool receiving = false;
    m.receiverArray()->lockForEach([&](const Ref<KXNodeReceiver>& r) {
        // The callback returns false at the first enabled receiver, so a later disabled one cannot
        // overwrite the result.
        receiving = r && r->enabled();
        return !receiving;
    });
    if (receiving) m.setSoftTakeoverFlag(true);
}

void SliderUIObjectControl::applyValue(SliderUIObject& m, const Ref<KXSprite>& sprite, double v, bool fromBackground) {
    // These are the modifiers held at mouse down, so a key pressed or released during a drag does
    // not switch the target. Alternate is tested first, so holding both keys sets the minimum
    // envelope.
    const uint32_t modifiers = mouseDownModifierFlags();
    if (modifiers & ui::kAlternateKeyMask) {
        m.setMinEnvAndOutput(v, !fromBackground, false);
    } else if (modifiers & ui::kCommandKeyMask) {
        m.setMaxEnvAndOutput(v, !fromBackground, false);
    } else if (sprite->lastActionType() == kKXSpriteMouseUp) {
        // The press and drags have already set the value. A mouse up matters only when one of the
        // soft takeover modes is on; the takeover is then armed at the end of the gesture, so not
        // on each drag.
        if (gSliderSoftTakeoverMode.load() == 0 && gSliderSoftTakeoverDSMode.load() == 0) return;
        m.setLastReceivedMouseValue(v);
        armSoftTakeoverIfReceiving(m);
    } else {
        m.setLastReceivedMouseValue(v);
        if (sprite->lastActionType() == kKXSpriteMouseDown)
            followLearn(std::static_pointer_cast<KXUIObject>(m.shared_from_this()), -1);
    }
}

void SliderUIObjectControl::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> m = slider();
    if (!actionPrologue(sprite, m)) return;
    if (std::optional<double> v = snapped(*m, valueFromPointer(sprite, Role::Background)))
        applyValue(*m, sprite, *v, true);
}

void SliderUIObjectControl::actionSliderHeadSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> m = slider();
    if (!actionPrologue(sprite, m)) return;
    if (std::optional<double> v = snapped(*m, valueFromPointer(sprite, Role::Head))) applyValue(*m, sprite, *v, false);
}

// Writes the envelope directly instead of through applyValue(), so modifier keys do not change
// what either envelope handle sets.
void SliderUIObjectControl::actionLeftEnvSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> m = slider();
    if (!actionPrologue(sprite, m)) return;
    if (std::optional<double> v = snapped(*m, valueFromPointer(sprite, Role::LeftEnv)))
        m->setMinEnvAndOutput(*v, true, false);
}

void SliderUIObjectControl::actionRightEnvSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> m = slider();
    if (!actionPrologue(sprite, m)) return;
    if (std::optional<double> v = snapped(*m, valueFromPointer(sprite, Role::RightEnv)))
        m->setMaxEnvAndOutput(*v, true, false);
}

void SliderUIObjectControl::actionMarkSprite(const Ref<KXSprite>& sprite) {
    Ref<SliderUIObject> m = slider();
    if (!actionPrologue(sprite, m) || gSliderMarksLocked.load()) return;
    // Not passed through snapped(), since that would pull the dragged mark onto a mark's value.
    std::optional<double> v = valueFromPointer(sprite, Role::Mark);
    if (!v) return;
    // Found under the mark array's read lock and moved after it: moving re-sorts the array
    // under its write lock.
    Ref<SliderUIObjectMark> found;
    const Ref<Object> owner = sprite->NRUserInfo();
    m->markArray()->lockForEach([&](const Ref<SliderUIObjectMark>& mark) {
        if (mark.get() == owner.get()) found = mark;
        return !found;
    });
    if (found) found->setMarkValue(m->convertValToRanged(*v));
}

void SliderUIObjectControl::actionPresetSprite(const Ref<KXSprite>& sprite) {
    if (!actionPrologue(sprite, slider())) return;
    KXUIObjectControl::actionPresetSprite(sprite);
}

bool SliderUIObjectControl::envHandleInUse() const {
    Ref<KXSpriteManager> manager = spriteManager();
    Ref<KXSprite> inUse = manager ? manager->spriteInUse() : nullptr;
    // The test for null comes first because a null sprite in use would otherwise equal a handle
    // that no longer exists, and the result would be true.
    return inUse && (inUse == leftEnvSprite() || inUse == rightEnvSprite());
}

// Takes a normalized value and skips the enabled and lock tests of actionPrologue(). The takeover
// is armed on every call, whatever the soft takeover modes are.
void SliderUIObjectControl::fakeSetValWithMouse(double v, bool skipSmoothing) {
    Ref<SliderUIObject> m = slider();
    if (!m) return;
    m->setLastReceivedMouseValue(v, skipSmoothing);
    armSoftTakeoverIfReceiving(*m);
}

// This and the two methods below report in the slider's own range, the same units noteMoved()
// accepts, and give 0 when the model is gone.
double SliderUIObjectControl::value() const {
    Ref<SliderUIObject> m = slider();
    return m ? m->rangedValue() : 0;
}

double SliderUIObjectControl::minValue() const {
    Ref<SliderUIObject> m = slider();
    return m ? m->minRange() : 0;
}

double SliderUIObjectControl::maxValue() const {
    Ref<SliderUIObject> m = slider();
    return m ? m->maxRange() : 0;
}

// Applies a move given in ranged units under the same enabled and lock rules as a mouse gesture,
// but without snapping to marks. Passing done as true plays the part of the mouse up.
void SliderUIObjectControl::noteMoved(double rangedValue, bool done) {
    Ref<SliderUIObject> m = slider();
    if (!m || !m->enabled() || m->lockUIFlag()) return;
    std::optional<double> v = sliderlayout::clampNorm(m->convertRangedToVal(rangedValue));
    if (!v) return;
    m->setLastReceivedMouseValue(*v);
    if (done && (gSliderSoftTakeoverMode.load() != 0 || gSliderSoftTakeoverDSMode.load() != 0))
        armSoftTakeoverIfReceiving(*m);
}

void SliderUIObjectControl::inspectUnderlyingItem() {
    if (Ref<SliderUIObject> m = slider(); m && !m->inspected()) SliderUIObject::inspectThisObject(m);
}

void SliderUIObjectControl::uninspectUnderlyingItem() {
    if (Ref<SliderUIObject> m = slider(); m && m->inspected()) SliderUIObject::uninspectThisObject(m.get());
}

// ---- contextual menu

Ref<ui::Menu> SliderUIObjectControl::makeContextualMenu() { return contextualMenuFor(slider(), menuModels_); }

// Gives null when there is no slider or no data source menu. The menu reps go into models, so they
// outlive this call; each new menu replaces the reps of the one before.
Ref<ui::Menu> SliderUIObjectControl::contextualMenuFor(const Ref<SliderUIObject>& m,
                                                       std::vector<Ref<KXMenuRep>>& models) {
    if (!m) return nullptr;
    const WeakRef<SliderUIObject> weak = m;
    Ref<KXMenuRep> sources =
        addressspacemenus::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), m, [weak](Object* item) {
            if (Ref<SliderUIObject> s = weak.lock()) useDataSource(*s, addressspacemenus::addressOfItem(item));
        });
    if (!sources) return nullptr;
    sources->setAutoenablesItems(false);

    Ref<KXMenuRep> effects = KXMenuRep::initWithTitle(std::string("FX"));
    effects->setAutoenablesItems(false);
    for (const std::string& name : ClassRegistry::shared().kindsOf("NumFXObject")) {
        // Registered kinds that cannot be created are left out, so choosing an entry has a class
        // to make.
        if (!ClassRegistry::shared().canCreate(name)) continue;
        effects->addItem(KXMenuItemRep::initFastAll(
            name, m,
            [weak, name](Object*) {
                if (Ref<SliderUIObject> s = weak.lock()) useNumFX(*s, name);
            },
            true, "", "", false, 0, 0, nullptr, nullptr));
    }

    Ref<ui::Menu> menu = ui::Menu::initWithTitle();
    menu->addItemWithTitle("Use Data Source")->setSubmenu(sources->createNSMenuFromMe());
    Ref<ui::MenuItem> fx = menu->addItemWithTitle("Use Num FX Asset");
    // When the hook supplies an asset menu it is used; otherwise the submenu lists the effect
    // classes.
    Ref<KXMenuRep> assets = numFXAssetMenu();
    if (assets) {
        bindNumFXAssetItems(assets, m);
        fx->setSubmenu(assets->createNSMenuFromMe());
        models = {sources, assets};
    } else {
        Ref<ui::Menu> fxMenu = ui::Menu::initWithTitle("Use Num FX Asset");
        fxMenu->addItemWithTitle("FX")->setSubmenu(effects->createNSMenuFromMe());
        fx->setSubmenu(fxMenu);
        models = {sources, effects};
    }
    // Runs last, so the hook receives a menu that already holds the built-in items.
    contextualCommands(*menu);
    return menu;
}

Hook<void(ui::Menu&)> SliderUIObjectControl::contextualCommands("SliderUIObjectControl::contextualCommands");
Hook<Ref<KXMenuRep>()> SliderUIObjectControl::numFXAssetMenu("SliderUIObjectControl::numFXAssetMenu");

void SliderUIObjectControl::openContextualMenu() {
    Ref<ui::Menu> menu = makeContextualMenu();
    if (!menu) return;
    // The gesture is closed before the menu opens, and only once there is a menu to show.
    noteGestureEnded();
    menu->popUpContextMenu(lastMouseEvent(), this);
}

// ---- drawing

void SliderUIObjectControl::formatSupplierMayHaveChanged() {
    KXUIObjectControl::formatSupplierMayHaveChanged();
    setNeedsRender(true);
}

void SliderUIObjectControl::viewDidMoveToWindow() {
    KXUIObjectControl::viewDidMoveToWindow();
    Ref<SliderUIObject> m = slider();
    // A slider that ignores its receivers while out of sight may hold an old value, so it asks for
    // the last echo message again once it no longer skips values.
    if (m && m->ignoreReceiversIfNotVisible() && !m->skipReceivedValBecauseNotVisible()) m->resendLastEchoMsg();
}

namespace {
constexpr double kMaxKeptBackgroundPixels = 256.0 * 256.0;  // larger controls draw every time
}  // namespace

void SliderUIObjectControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<SliderUIObject> m = slider();
    render_ = RenderState{};
    render_.model = m;
    render_.bounds = bounds;
    render_.layout = currentLayout();
    render_.marksLocked = gSliderMarksLocked.load();
    if (m) render_.colors = sliderdraw::Colors::forSlider(*m);
    // Must come before the background key is filled, because the key takes its clip from the
    // outline.
    outline_.update(bgPath(), render_.layout.barBand);
    const ui::Color clear = clearColor();
    if (clear.alpha > 0) render_.clear = clear;
    if (Ref<KXSprite> bg = bgSprite(); bg && !bg->hidden()) {
        // The key gathers what the background picture depends on, and the kept pixels are reused
        // only when all of it matches. Fill and clip are set only for a coloured background.
        // Anything new that changes how the background looks must be added here, or old pixels
        // would be shown.
        BackgroundKey& key = render_.background;
        key.bounds = bounds;
        key.bg = render_.layout.bg;
        key.rotary = render_.layout.rotary;
        key.colored = m && render_.colors;
        key.clear = render_.clear;
        if (key.colored) {
            key.fill = render_.colors->bg;
            key.clip = outline_.clip;
        }
        key.ctm = ctx.ctm();
        if (keptBackground_ && keptBackground_->key == key)
            render_.restored = ctx.restorePixels(*keptBackground_->pixels);
        const RenderGeometry g = renderGeometry();
        // The limit is 65536 pixels and includes that count: 300 by 200 gives 60000 and is kept,
        // 300 by 220 gives 66000 and is drawn each time.
        render_.keep = !render_.restored && g.pixelCount() <= kMaxKeptBackgroundPixels;
    }
    // Restored pixels already contain the clear colour, which is why it is part of the key.
    if (!render_.restored) fillClearColor(ctx, bounds, clear);
    drawSprites(ctx, bounds);
    if (render_.savedClip) ctx.restoreGState();  // the right envelope handle was not drawn
    if (m) {
        sliderdraw::drawDecorations(ctx, render_.layout, render_.colors.value_or(sliderdraw::Colors{}), outline_, *m);
        sliderdraw::Overlay o;
        o.bounds = bounds;
        o.enabled = m->enabled();
        o.preventClickInspect = preventClickInspect();
        o.hardwareLearn = appservices::hardwareLearnFlag();
        o.hlmColor = appservices::hlmColor();
        o.clearColor = render_.clear;
        o.dataSourceDrop = targetOfDataSourceDrop();
        o.oscSendDrop = targetOfOSCSendDrop();
        sliderdraw::drawOverlays(ctx, render_.layout, o);
    }
    // Drops the model reference and colours held for this pass. Until the next pass the head,
    // handle, mark and preset callbacks find no model and draw nothing.
    render_ = RenderState{};
}

void SliderUIObjectControl::drawBgSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    if (render_.restored) {
        // The pixels are back but the clip is not part of them, so it is set again for the sprites
        // drawn next. savedClip records that a graphics state must be restored later.
        render_.savedClip = render_.background.colored && sliderdraw::clipToOutline(*ctx, outline_);
        return;
    }
    render_.savedClip = sliderdraw::drawBackground(*ctx, render_.layout, render_.model ? render_.colors : std::nullopt,
                                                   outline_, render_.clear);
    if (!render_.keep) return;
    // Cleared before the snapshot, so at most one is tried per pass. It is taken here, before the
    // head and handles are drawn over the background.
    render_.keep = false;
    if (auto pixels = ctx->snapshotPixels()) keptBackground_ = KeptBackground{render_.background, std::move(pixels)};
}

void SliderUIObjectControl::drawSliderHeadSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || !render_.model || !render_.colors) return;
    sliderdraw::drawHead(*ctx, render_.layout, *render_.colors, render_.model->value(), render_.model->fillValue());
}

void SliderUIObjectControl::drawLeftEnvSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || !render_.model || !render_.colors) return;
    sliderdraw::drawLeftEnv(*ctx, render_.layout, *render_.colors, render_.model->minEnv(), render_.model->inspected());
}

void SliderUIObjectControl::drawRightEnvSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    const bool restore = render_.savedClip;
    // Cleared as soon as this callback takes over the restore, so drawOffscreen() does not restore
    // the state a second time. Both ways out below must therefore deal with restore.
    render_.savedClip = false;
    if (!render_.model || !render_.colors) {
        if (restore) ctx->restoreGState();
        return;
    }
    sliderdraw::drawRightEnv(*ctx, render_.layout, *render_.colors, render_.model->maxEnv(), render_.model->inspected(),
                             restore);
}

void SliderUIObjectControl::drawMarkSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || !sprite || !render_.model || !render_.colors || !bgSprite()) return;
    sliderdraw::drawMark(*ctx, render_.layout, sprite->rect(), *render_.colors, render_.marksLocked, render_.bounds);
}

void SliderUIObjectControl::drawPresetSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    const Ref<SliderUIObject>& m = render_.model;
    if (deleted() || !ctx || !sprite || !m || !render_.colors || !m->showPresetButtons()) return;
    auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo());
    int index = -1, at = 0;
    m->presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        // The index stays -1 when the sprite's preset is not in the array. at counts the presets
        // passed so far, and the walk ends at the match.
        if (preset && p == preset) index = at;
        ++at;
        return index < 0;
    });
    std::string label;
    Value attribs;
    if (preset) {
        label = preset->presetName();
        const std::vector<Ref<UIObjectText>> labels = preset->spriteLabels();
        if (!labels.empty()) attribs = labels.front()->fontAttributes();
    }
    sliderdraw::drawPreset(*ctx, sprite->rect(), *render_.colors, index, int(m->presetArrayCount()), label, attribs);
}
