/*
 * Renders a button into an offscreen image and turns mouse gestures into model values. A render
 * starts in drawOffscreen, which gathers what the body depends on into a key, puts back kept
 * pixels if it has met that key before, and otherwise leaves drawBgSprite to draw the body and
 * keep a copy. Separators and overlays go on top afterwards. Presses write the new state to the
 * model, whose link may ask for the transition flash, and finishedDrawing ends that flash. Layout
 * hands the outline to the render under pathLock_, with a generation number that tells kept bodies
 * when it was replaced. The model may be gone at any time, so methods fetch button() and test it
 * first.
 */
#include "app/uiobjects/button/ButtonUIObjectControl.h"

#include <algorithm>

#include "app/control/ground/AddressSpaceMenus.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/uiobjects/button/ButtonControlDrawing.h"
#include "platform/foundation/Log.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/ui/Menu.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
constexpr uint64_t kShiftKeyMask = 1ull << 17;
// Compared both with a sprite's lastActionType and with the control's mouseDownEventType, which
// tells how the whole gesture began.
enum : int { kPress = 1, kDrag = 2, kRelease = 3, kRightPress = 5, kRightRelease = 6 };

// The link a button model holds: the base's answers plus the flash of a momentary press.
class ButtonUIObjectControlLink : public KXUIObjectControlLink, public ButtonViewProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ButtonUIObjectControlLink> make(const Ref<ButtonUIObjectControl>& control) {
        auto link = makeObject<ButtonUIObjectControlLink>();
        link->setControl(control);
        return link;
    }
    // Comes on the thread that fired the button. If the control is already gone, the cast gives
    // null and the request is dropped.
    void setNeedsExtraRedraw() override {
        if (auto c = std::dynamic_pointer_cast<ButtonUIObjectControl>(control())) c->setNeedsExtraRedraw();
    }

protected:
    ButtonUIObjectControlLink() = default;
};
}  // namespace

const Ref<KXSpriteControlRenderList>& ButtonUIObjectControl::controlRenderList() {
    // Allocated once and never freed, so the list stays valid even while other statics are
    // destroyed at exit.
    static const auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

ButtonUIObjectControl::ButtonUIObjectControl(const gfx::Rect& frame) : KXUIObjectControl(frame) {}

Ref<ButtonUIObjectControl> ButtonUIObjectControl::initWithFrame(const gfx::Rect& frame,
                                                                const Ref<ButtonUIObject>& model) {
    auto control = makeControl<ButtonUIObjectControl>(frame);
    // The control's reference to its model is weak, so a button made here must be stored in
    // ownModel_ before it is shown, or nothing would keep it alive.
    if (!model) control->ownModel_ = ButtonUIObject::make();
    control->showModel(model ? model : control->ownModel_);
    return control;
}

void ButtonUIObjectControl::prepareToBeDeleted() {
    // Makes a repeated call harmless, so the tear-down below runs once.
    if (deleted()) return;
    KXUIObjectControl::prepareToBeDeleted();
    {
        // The render thread uses the kept bodies under this lock, so they are dropped under it
        // too.
        std::lock_guard<std::recursive_mutex> g(spriteLayoutLock());
        keptBodies_.clear();
    }
    // Only a button made for this control is torn down with it; a model passed in belongs to its
    // owner. Moving the reference out first leaves ownModel_ empty while the button shuts down.
    if (Ref<ButtonUIObject> own = std::move(ownModel_)) own->prepareToBeDeleted();
}

Ref<KXUIObjectControlLink> ButtonUIObjectControl::makeViewLink() {
    return ButtonUIObjectControlLink::make(selfRef<ButtonUIObjectControl>());
}

// ---- model pass-throughs -----------------------------------------------------------------------

void ButtonUIObjectControl::setTitle(const std::string& title) {
    if (auto b = button()) b->setTitle(title);
}
std::string ButtonUIObjectControl::title() const {
    auto b = button();
    return b ? b->title() : std::string();
}
void ButtonUIObjectControl::setTitle2(const std::string& title) {
    if (auto b = button()) b->setTitle2(title);
}
std::string ButtonUIObjectControl::title2() const {
    auto b = button();
    return b ? b->title2() : std::string();
}
void ButtonUIObjectControl::setButtonType(int64_t type) {
    if (auto b = button()) b->setButtonType(type);
}
int64_t ButtonUIObjectControl::buttonType() const {
    auto b = button();
    return b ? b->buttonType() : 0;
}

void ButtonUIObjectControl::performClick() {
    if (deleted()) return;
    Ref<ButtonUIObject> b = button();
    if (!b || !b->enabled()) return;
    // A momentary button is always sent true, while a toggle gets the opposite of its present
    // state: one that is on is sent false. The takeover arming that follows matches what
    // actionBgSprite does on release, so it must come after the value.
    b->setLastReceivedMouseValue(b->buttonType() == ButtonUIObject::kMomentary ? true : !b->boolValue());
    if (gButtonSoftTakeoverMode.load() != 0 && b->hasEnabledNonToggleReceiver()) b->setSoftTakeoverFlag(true);
}

ui::ControlState ButtonUIObjectControl::state() const {
    Ref<ButtonUIObject> b = button();
    // The transition flash is not reported here: a momentary button stays Off while it flashes, as
    // does a control without a model.
    return b && b->boolValue() ? ui::ControlState::On : ui::ControlState::Off;
}

void ButtonUIObjectControl::inspectUnderlyingItem() {
    if (auto b = button(); b && !b->inspected()) ButtonUIObject::inspectThisObject(b);
}

void ButtonUIObjectControl::uninspectUnderlyingItem() {
    if (auto b = button(); b && b->inspected()) ButtonUIObject::uninspectThisObject(b.get());
}

// ---- transition look ---------------------------------------------------------------------------

void ButtonUIObjectControl::setNeedsExtraRedraw() {
    // What the main thread recorded: receive threads never ask the window system. Only the
    // request waits for a shown control; clearing the flash always goes through.
    const gfx::Rect visible = cachedVisibleRect();
    if (!isInWindow() || visible.size.width <= 0 || visible.size.height <= 0) return;
    setNeedsExtraRedraw(true);
}

void ButtonUIObjectControl::setNeedsExtraRedraw(bool flag) {
    if (deleted()) return;
    std::lock_guard<std::recursive_mutex> g(offscreenLock());
    needsExtraRedraw_.store(flag);
    // A render is needed in both directions: setting the flag has to bring up the transition look,
    // and clearing it has to bring back the on or off look.
    setNeedsRender(true);
}

void ButtonUIObjectControl::finishedDrawing() {
    // The transition look stays for exactly one rendered image.
    if (needsExtraRedraw_.load() && !needsRender()) {
        std::lock_guard<std::recursive_mutex> g(offscreenLock());
        needsExtraRedraw_.store(false);
        setNeedsRender(true);
    }
}

// ---- layout and drawing ------------------------------------------------------------------------

void ButtonUIObjectControl::updateSprites() {
    if (deleted()) return;
    // The base lays out first, because the outline below is built from the background sprite's
    // rectangle.
    KXUIObjectControl::updateSprites();
    Ref<ButtonUIObject> b = button();
    Ref<KXSprite> bg = bgSprite();
    std::optional<gfx::Path> path;
    if (b && bg) path = buttondrawing::outlinePath(bg->rect(), b->getRelevantColorDict(), b->buttonDrawType());
    // The path is computed before taking the lock, which then covers only the swap. The generation
    // rises even when the path is empty, so bodies kept for the earlier outline no longer match.
    std::lock_guard g(pathLock_);
    bgPath_ = std::move(path);
    ++bgPathGeneration_;
}

void ButtonUIObjectControl::formatSupplierMayHaveChanged() {
    KXUIObjectControl::formatSupplierMayHaveChanged();
    setNeedsRender(true);
}

namespace {
// The limit is 65,536 rendered pixels, not points: a 300 by 200 pixel image (60,000) is kept, a
// 300 by 220 one (66,000) is drawn each time.
constexpr double kMaxKeptBodyPixels = 256.0 * 256.0;  // larger controls draw every time
}  // namespace

bool ButtonUIObjectControl::BodyKey::operator==(const BodyKey& o) const {
    // The colours are compared by pointer, not by content, which is cheap; a newly published set
    // counts as different even if its values are equal.
    return colors == o.colors && look == o.look && title == o.title && tile.strip == o.tile.strip &&
           tile.tileSize == o.tile.tileSize && place == o.place;
}

ButtonUIObjectControl::BodyKey ButtonUIObjectControl::bodyKey(const ButtonUIObject& b, const gfx::Rect& rect,
                                                              std::optional<gfx::Path>& path) const {
    BodyKey key;
    key.colors = b.relevantColorSet();
    // A pending flash wins over the state. The title follows the look, so a flash shows title(),
    // and title2() appears only with the On look.
    key.look = needsExtraRedraw_.load() ? buttondrawing::Look::Transition
               : b.boolValue()          ? buttondrawing::Look::On
                                        : buttondrawing::Look::Off;
    key.title = key.look == buttondrawing::Look::On ? b.title2() : b.title();
    key.tile = b.imageTile();
    key.place.rect = rect;
    // Path and generation are read under one lock so that they belong together; otherwise a body
    // drawn with one outline could be kept under the number of another.
    std::lock_guard g(pathLock_);
    path = bgPath_;
    key.place.pathGeneration = bgPathGeneration_;
    return key;
}

std::vector<KXUIObjectControl::ShownText> ButtonUIObjectControl::shownTexts() const {
    Ref<ButtonUIObject> b = button();
    Ref<KXSprite> bg = bgSprite();
    if (!b || !bg || b->imageTile()) return {};
    const std::shared_ptr<const Value> colors = b->relevantColorSet();
    // Only the two lasting looks are measured; the flash is left out.
    const buttondrawing::Look look = b->boolValue() ? buttondrawing::Look::On : buttondrawing::Look::Off;
    const std::string title = look == buttondrawing::Look::On ? b->title2() : b->title();
    if (title.empty() || !colors) return {};
    // Centred, with a point clear of the outline on each side.
    const double needed = buttondrawing::titleFont(*colors, look).widthOfString(title) + 2;
    return {{title, needed, bg->rect().width()}};
}

void ButtonUIObjectControl::drawBgSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    // After a restore the body's pixels are already in the image, so drawing here would only
    // repeat the work.
    if (!ctx || !sprite || body_.restored) return;
    std::optional<gfx::Path> freshPath;
    std::optional<BodyKey> fresh;
    // Without a key prepared by drawOffscreen, the sprite is being drawn on its own, so the key
    // and path are read from the model now.
    if (!body_.key) {
        Ref<ButtonUIObject> b = button();
        if (!b) return;
        fresh = bodyKey(*b, sprite->rect(), freshPath);
    }
    const BodyKey& key = body_.key ? *body_.key : *fresh;
    const Value& colors = *key.colors;
    if (colors.size() != 0) {
        buttondrawing::Body body;
        body.look = key.look;
        body.title = key.title;
        body.tile = key.tile;
        buttondrawing::drawBody(*ctx, key.place.rect, body_.key ? body_.path : freshPath, colors, body);
    }
    // Only a body drawn within drawOffscreen, and small enough, is kept. The copy is made here,
    // before separators and overlays are added, so changes to those never make a kept body stale.
    if (!body_.key || !body_.keep) return;
    keptBodies_.keep(*ctx, *body_.key);
}

void ButtonUIObjectControl::drawPresetSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    Ref<ButtonUIObject> b = button();
    if (!ctx || !sprite || !b || !b->showPresetButtons()) return;
    auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo());
    if (!preset) return;
    // The preset is found by identity, not by equal content; its index and the preset count go to
    // the drawing code.
    const long index = b->presetArray()->lockIndexOfIdenticalPtr(preset.get());
    const Value partial = b->getPartialRelevantColorDict();
    Ref<BoolNodeReceiver> trigger = preset->nodeReceiver();
    // The text colours follow the preset's own trigger: "sync" if it has an enabled receiver, else
    // "unsync". The rest of the drawing takes the colours of the button's look.
    const Value& set = partial[trigger && trigger->enabled() ? "sync" : "unsync"];
    buttondrawing::drawPresetButton(*ctx, sprite->rect(), preset->presetName(), set["presetTextAttribs"],
                                    b->getRelevantColorDict(), index, long(b->presetArrayCount()));
}

void ButtonUIObjectControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<ButtonUIObject> b = button();
    const ui::Color clear = clearColor();
    body_ = BodyRender{};
    Ref<KXSprite> bg = bgSprite();
    if (b && bg && !bg->hidden()) {
        // The key is read once, so the lookup, the drawing and the keeping all work from the same
        // state even if another thread changes the button during the render.
        BodyKey key = bodyKey(*b, bg->rect(), body_.path);
        body_.restored = keptBodies_.restore(ctx, key, bounds, clear);
        const RenderGeometry g = renderGeometry();
        body_.keep = !body_.restored && g.pixelCount() <= kMaxKeptBodyPixels;
        body_.key = std::move(key);
    }
    // Restored pixels already include the clear colour, and filling now would wipe them out.
    if (!body_.restored) fillClearColor(ctx, bounds, clear);
    drawSprites(ctx, bounds);
    // Resetting this stops a later draw outside this method from using an old key or skipping the
    // body as restored.
    body_ = BodyRender{};
    if (!b) return;
    buttondrawing::drawSeparators(ctx, bounds, b->buttonDrawType());
    buttondrawing::Overlays o;
    o.enabled = b->enabled();
    o.preventClickInspect = preventClickInspect();
    if (appservices::hardwareLearnFlag()) o.learnColor = appservices::hlmColor();
    o.dataSourceDropTarget = targetOfDataSourceDrop();
    o.oscSendDropTarget = targetOfOSCSendDrop();
    if (const ui::Color clear = clearColor(); clear.alpha > 0) o.clearColor = clear;
    buttondrawing::drawOverlays(ctx, bounds, o);
}

// ---- mouse -------------------------------------------------------------------------------------

void ButtonUIObjectControl::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    if (Ref<ButtonUIObject> b = button()) {
        // A shift-click only adds the button to the inspected ones or removes it. It returns even
        // when click inspection is prevented, so it never reaches the base or changes the button's
        // value.
        if (e.modifierFlags & kShiftKeyMask) {
            if (!preventClickInspect()) {
                if (b->inspected())
                    ButtonUIObject::uninspectThisObject(b.get());
                else
                    ButtonUIObject::inspectThisObjectToo(b);
            }
            return;
        }
        if (!b->inspected() && !preventClickInspect()) ButtonUIObject::inspectThisObject(b);
    }
    KXUIObjectControl::mouseDown(e);
}

void ButtonUIObjectControl::actionBgSprite(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    Ref<ButtonUIObject> b = button();
    if (!b || !b->enabled()) return;
    const int type = sprite->lastActionType();
    // Later events of a gesture are judged by how it began, so a drag counts as a data-source drag
    // only if the right button started it.
    const bool rightGesture = mouseDownEventType() == kRightPress;
    if (type == kDrag && rightGesture) {
        if (b->canActAsDSDragSource()) beginDataSourceDrag();
        return;
    }
    if (type == kRightRelease) {
        // Moving off the button before letting go cancels the menu.
        if (sprite->lastActionInBounds()) openContextualMenu();
        return;
    }
    if (type == kRightPress) {
        if (!b->inspected()) ButtonUIObject::inspectThisObject(b);
        return;
    }
    // Whatever else arrives in a right-button gesture stops here, so it can neither change the
    // value nor arm soft takeover.
    if (rightGesture) return;
    if (type == kPress) {
        // The value changes on the press, not on the release: a toggle that is off is sent true at
        // once.
        b->setLastReceivedMouseValue(b->buttonType() == ButtonUIObject::kMomentary ? true : !b->boolValue());
        followLearn(b, -1);
    } else if (type == kRelease) {
        // Armed only when the mouse edit ends, and only if a bound receiver sets the state
        // directly; receivers that toggle on input have no position to jump back to.
        if (gButtonSoftTakeoverMode.load() != 0 && b->hasEnabledNonToggleReceiver()) b->setSoftTakeoverFlag(true);
    }
}

void ButtonUIObjectControl::actionPresetSprite(const Ref<KXSprite>& sprite) {
    if (deleted() || !sprite) return;
    Ref<ButtonUIObject> b = button();
    if (!b || !b->enabled()) return;
    // Unlike the body, a preset opens the menu on the right press itself. Other actions go to the
    // base.
    if (sprite->lastActionType() == kRightPress) {
        if (!b->inspected()) ButtonUIObject::inspectThisObject(b);
        openContextualMenu();
        return;
    }
    KXUIObjectControl::actionPresetSprite(sprite);
}

void ButtonUIObjectControl::openContextualMenu() {
    if (deleted()) return;
    // Lives in this scope so that the models the menu items act through outlast the pop-up call.
    std::vector<Ref<KXMenuRep>> models;
    if (Ref<ui::Menu> real = contextualMenuFor(button(), models)) real->popUpContextMenu(lastMouseEvent(), this);
}

Ref<ui::Menu> ButtonUIObjectControl::contextualMenuFor(const Ref<ButtonUIObject>& b,
                                                       std::vector<Ref<KXMenuRep>>& models) {
    if (!b) return nullptr;
    // The menu action holds the button weakly, so an open menu does not keep it alive; choosing an
    // item after the button has gone does nothing.
    WeakRef<ButtonUIObject> weak = b;
    Ref<KXMenuRep> nodes =
        addressspacemenus::makeMenuForNode(OSCAddressSpace::mainAddressSpace(), b, [weak](Object* item) {
            Ref<ButtonUIObject> button = weak.lock();
            const std::string address = addressspacemenus::addressOfItem(item);
            if (!button || address.empty()) return;
            // Only the first receiver is rebound and further ones stay as they are; a new one is
            // made if the button has none.
            Ref<KXNodeReceiver> r = button->receiverArray()->lockFirstObject();
            if (!r) r = button->createNewReceiver();
            if (!r) return;
            // The address is set before enabling, so a disabled receiver does not come alive on
            // its earlier source.
            r->setSrcString(address);
            r->setEnabled(true);
        });
    if (!nodes) return nullptr;
    auto menu = KXMenuRep::make();
    Ref<KXMenuItemRep> use = menu->addItemWithTitle(std::string("Use Data Source"));
    if (use)
        use->setSubmenu(nodes);
    else
        KXLog("\t\terr: couldn't find submenu item %s", "-[ButtonUIObjectControl openContextualMenu]");
    Ref<ui::Menu> real = menu->createNSMenuFromMe();
    // Called after "Use Data Source" has been added, so the inspector's commands follow it.
    if (real) contextualCommands(*real);
    models = {nodes, menu};
    return real;
}

Hook<void(ui::Menu&)> ButtonUIObjectControl::contextualCommands("ButtonUIObjectControl::contextualCommands");

void ButtonUIObjectControl::viewDidMoveToWindow() {
    KXUIObjectControl::viewDidMoveToWindow();
    Ref<ButtonUIObject> b = button();
    // This also runs when the view leaves a window, hence the second test: the echo is repeated
    // only once the button is no longer skipping values for being out of sight.
    if (b && b->ignoreReceiversIfNotVisible() && !b->skipReceivedValBecauseNotVisible()) b->resendLastEchoMsg();
}
