/*
 * Turns the state of a pop-up model into sprites and pixels, and turns mouse actions on them into
 * an open menu or a change of inspection. Layout (updateSprites) stores the paths with a
 * generation number under pathLock_; a render copies both into a FaceKey, which decides whether
 * kept pixels can be put back or drawFace has to run. drawOffscreen records that decision in face_
 * and clears it again after drawSprites, and drawBgSprite reads it in between. The model talks
 * back through PopUpControlLink, which passes on requests for the flash and reports the end of the
 * press that opened the menu.
 */
#include "app/uiobjects/popup/PopUpButtonUIObjectControl.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/foundation/additions/DrawingAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/foundation/Dispatch.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "platform/ui/gfx/Context.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
// What the pop-up model asks of its views, on top of the base link.
class PopUpControlLink : public KXUIObjectControlLink, public PopUpButtonViewProtocol {
public:
    static Ref<PopUpControlLink> make(const Ref<PopUpButtonUIObjectControl>& control) {
        auto link = makeObject<PopUpControlLink>();
        link->setControl(control);
        return link;
    }
    // The control is looked up at each call, so a request that arrives when there is none, or one
    // of another kind, does nothing.
    void setNeedsExtraRedraw() override {
        if (auto c = std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(control())) c->setNeedsExtraRedraw();
    }
    // A press returns at once; the release is what tells that the menu has closed. The block holds
    // a weak reference, so it does not keep the control alive while it waits and does nothing once
    // the control is gone.
    void _setMouseIsDown(bool flag) override {
        if (flag) return;
        auto c = std::dynamic_pointer_cast<PopUpButtonUIObjectControl>(control());
        if (!c) return;
        WeakRef<PopUpButtonUIObjectControl> weak = c;
        dispatch::asyncMainOrNow([weak] {
            if (auto control = weak.lock()) control->menuClosed();
        });
    }

protected:
    PopUpControlLink() = default;
    friend struct ::ObjectFactory;
};

// The initialisers double as the fallback look: a Look built without a colour dictionary can be
// drawn or measured as it is, which shownTexts relies on when no set is published.
struct Look {
    ui::Color fill{0.3, 0.3, 0.3, 1}, stroke{0, 0, 0, 1}, text{1, 1, 1, 1}, presetFill{0.5, 0.5, 0.5, 1};
    ui::Font font = ui::Font::systemFont(11);
    double strokeWidth = 1, radius = 4;
};

// The colour set of the look ("off" or "transition"); missing or mistyped entries keep the
// defaults.
Look lookFrom(const Value& dict, bool transition) {
    Look look;
    if (!dict.isDictionary()) return look;
    // Prefix of the keys: the fill comes from "transitionFillColor" during the flash and from
    // "offFillColor" otherwise. presetFill, strokeWidth and radius carry no prefix, so both states
    // share them.
    const std::string set = transition ? "transition" : "off";
    if (auto c = keyedarchive::colorFromValue(dict[set + "FillColor"])) look.fill = *c;
    if (auto c = keyedarchive::colorFromValue(dict[set + "StrokeColor"])) look.stroke = *c;
    const Value& attribs = dict[set + "FontAttribs"];
    if (auto c = keyedarchive::colorFromValue(attribs["NSColor"])) look.text = *c;
    if (auto f = keyedarchive::fontFromValue(attribs["NSFont"])) look.font = *f;
    if (auto c = keyedarchive::colorFromValue(dict["presetFill"])) look.presetFill = *c;
    if (dict["strokeWidth"].isInteger() || dict["strokeWidth"].isReal())
        look.strokeWidth = dict["strokeWidth"].toDouble(1);
    if (dict["radius"].isInteger() || dict["radius"].isReal()) look.radius = dict["radius"].toDouble(4);
    // A real number can still be unusable: NaN, infinite or negative values return to the
    // defaults. A stroke width of 0 passes and makes drawFace leave out the outline.
    if (!std::isfinite(look.strokeWidth) || look.strokeWidth < 0) look.strokeWidth = 1;
    if (!std::isfinite(look.radius) || look.radius < 0) look.radius = 4;
    return look;
}

// The look of a published colour set, worked out once per set on each render thread: a
// render reads it for every pop-up, and the set changes only with the theme. A copy, since a
// later call may refill the cache.
Look cachedLook(const std::shared_ptr<const Value>& set, bool transition) {
    struct Entry {
        std::shared_ptr<const Value> set;  // held, so that no other set takes its address
        bool transition;
        Look look;
    };
    // Being per thread, the cache needs no lock. Entries match on the address of the set, not on
    // its contents, so two equal sets published separately take two entries.
    thread_local std::vector<Entry> cache;
    for (const Entry& e : cache)
        if (e.set == set && e.transition == transition) return e.look;
    // The whole cache is dropped at 16 entries, which limits how many old colour sets it keeps
    // alive; the price is that looks still in use are worked out once more.
    if (cache.size() >= 16) cache.clear();
    cache.push_back({set, transition, lookFrom(*set, transition)});
    return cache.back().look;
}

// A caution sign for models that name one in place of the arrow.
void drawCaution(gfx::Context& ctx, const gfx::Rect& square) {
    // A margin of 15% on each side: a 20 by 20 square leaves a sign of 14 by 14.
    const gfx::Rect r = square.insetBy(square.width() * 0.15, square.height() * 0.15);
    gfx::Path sign;
    sign.moveTo({r.minX(), r.minY()});
    sign.lineTo({r.maxX(), r.minY()});
    sign.lineTo({r.midX(), r.maxY()});
    sign.closePath();
    ctx.setFillColor(ui::Color{1, 0.8, 0, 1});
    ctx.fill(sign);
    ctx.setFillColor(ui::Color{0, 0, 0, 1});
    // Bar and dot share this width, an eighth of the sign but at least 1 so that they stay visible
    // on a small button. A 16 by 16 sign gives 2: the dot starts 1.92 above the base and the bar
    // runs from 5.6 to 11.2.
    const double w = std::max(1.0, r.width() / 8);
    ctx.fillRect(gfx::Rect(r.midX() - w / 2, r.minY() + r.height() * 0.35, w, r.height() * 0.35));
    ctx.fillRect(gfx::Rect(r.midX() - w / 2, r.minY() + r.height() * 0.12, w, w));
}
}  // namespace

// ---- class

const Ref<KXSpriteControlRenderList>& PopUpButtonUIObjectControl::gPopUpControlRenderList() {
    // Never destroyed: a pop-up held by another static is torn down after this file's statics.
    static const auto* list = new Ref<KXSpriteControlRenderList>(KXSpriteControlRenderList::make());
    return *list;
}

void PopUpButtonUIObject::_renderAllPopUpButtons() {
    PopUpButtonUIObjectControl::gPopUpControlRenderList()->renderAll();
}

Ref<PopUpButtonUIObjectControl> PopUpButtonUIObjectControl::initWithFrame(const gfx::Rect& frame) {
    return makeControl<PopUpButtonUIObjectControl>(frame);
}

void PopUpButtonUIObjectControl::generalInit() {
    KXUIObjectControl::generalInit();
    // Stored directly, since setNeedsExtraRedraw(false) would also take the offscreen lock and ask
    // for a render.
    needsExtraRedraw_.store(false);
}

Ref<KXUIObjectControlLink> PopUpButtonUIObjectControl::makeViewLink() {
    return PopUpControlLink::make(selfRef<PopUpButtonUIObjectControl>());
}

// Kinds are matched by exact name; any other kind, "BoolNodeReceiver" included, is refused.
bool PopUpButtonUIObjectControl::acceptsReceiverKind(const std::string& kind) const {
    return kind == "StringNodeReceiver" || kind == "IndexNodeReceiver" || kind == "FloatNodeReceiver";
}

// ---- inspection and mouse

void PopUpButtonUIObjectControl::inspectUnderlyingItem() {
    if (Ref<PopUpButtonUIObject> m = popUp(); m && !m->inspected()) PopUpButtonUIObject::inspectThisObject(m);
}

void PopUpButtonUIObjectControl::uninspectUnderlyingItem() {
    if (Ref<PopUpButtonUIObject> m = popUp(); m && m->inspected()) PopUpButtonUIObject::uninspectThisObject(m.get());
}

void PopUpButtonUIObjectControl::mouseDown(const ui::Event& e) {
    if (Ref<PopUpButtonUIObject> m = popUp()) {
        if (e.modifierFlags & ui::kShiftKeyMask) {
            // Shift toggles inspection and does nothing else.
            if (!preventClickInspect()) {
                if (m->inspected())
                    PopUpButtonUIObject::uninspectThisObject(m.get());
                else
                    PopUpButtonUIObject::inspectThisObjectToo(m);
            }
            return;
        }
        // A plain press inspects the model and still goes on to the base class, whether or not the
        // model is enabled. Without a model the press goes straight there, even with shift held.
        if (!m->inspected() && !preventClickInspect()) PopUpButtonUIObject::inspectThisObject(m);
    }
    KXUIObjectControl::mouseDown(e);
}

void PopUpButtonUIObjectControl::actionBgSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> m = popUp();
    // A disabled model ignores all actions on its face, right-click inspection and dragging
    // included.
    if (!sprite || !m || !m->enabled()) return;
    switch (sprite->lastActionType()) {
        case kKXSpriteMouseDown:
        case kKXSpriteDoubleClick: {
            // Ends a flash left over from the previous choice, so that the face is asked to return
            // to the off colours when the menu opens.
            setNeedsExtraRedraw(false);
            // The menu runs until it closes; the choice reaches the model through its items.
            if (Ref<ui::Menu> menu = m->createNSMenuForUserInteraction())
                menu->popUpContextMenu(lastMouseEvent(), this);
            break;
        }
        case kKXSpriteMouseDragged:
            // Dragging the model out as a data source takes a press of the right button; a drag
            // begun with the left one does nothing here.
            if (mouseDownEventType() == kKXSpriteRightMouseDown && m->canActAsDSDragSource()) beginDataSourceDrag();
            break;
        case kKXSpriteRightMouseDown:
            if (!m->inspected()) PopUpButtonUIObject::inspectThisObject(m);
            break;
        default: setSpritesNeedUpdate(true);
    }
}

long PopUpButtonUIObjectControl::indexOfSelectedItem() const {
    Ref<PopUpButtonUIObject> m = popUp();
    return m ? m->selectedItemIndex() : -1;
}

// Builds a menu in the same way as a click does, but never shows it: the entry found is performed
// directly, so the choice takes the same route into the model.
void PopUpButtonUIObjectControl::noteActivated(int index) {
    Ref<PopUpButtonUIObject> m = popUp();
    if (!m || !m->enabled() || index < 0) return;
    Ref<ui::Menu> menu = m->createNSMenuForUserInteraction();
    int left = index;
    // The count in left is shared by all levels: an item with a submenu costs nothing, each item
    // without one lowers it. With A, B (holding B1 and B2), C and index 2, A takes it to 1, B1 to
    // 0, and B2 is returned. An index past the last entry yields nullptr.
    std::function<Ref<ui::MenuItem>(const ui::Menu&)> find = [&](const ui::Menu& level) -> Ref<ui::MenuItem> {
        for (const auto& item : level.items()) {
            if (item->submenu()) {
                if (Ref<ui::MenuItem> below = find(*item->submenu())) return below;
            } else if (left-- == 0) {
                return item;
            }
        }
        return nullptr;
    };
    // A disabled entry is found but not performed, so picking it changes nothing and does not fall
    // through to the next one.
    if (Ref<ui::MenuItem> item = menu ? find(*menu) : nullptr; item && item->isEnabled()) item->performAction();
}

// Runs from a block that may come after teardown, hence the first test. The press is then ended in
// both places that follow it: the control's gesture and the tracking of the background sprite.
void PopUpButtonUIObjectControl::menuClosed() {
    if (deleted()) return;
    noteGestureEnded();
    if (Ref<KXSprite> bg = bgSprite()) bg->cancelTracking();
}

void PopUpButtonUIObjectControl::actionPresetSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> m = popUp();
    if (!sprite || !m || !m->enabled()) return;
    KXUIObjectControl::actionPresetSprite(sprite);
}

// ---- layout

void PopUpButtonUIObjectControl::updateSprites() {
    // The base class goes first because the paths below are derived from the background sprite's
    // rect.
    KXUIObjectControl::updateSprites();
    Ref<PopUpButtonUIObject> m = popUp();
    if (!m) return;
    // The off set is enough: the paths need just the stroke width and the radius, which have no
    // transition variant, so the same paths serve the flash.
    const Look look = lookFrom(m->getRelevantColorDict(), false);
    const double w = look.strokeWidth, R = look.radius;
    Ref<KXSprite> bg = bgSprite();
    const gfx::Rect s = bg ? bg->rect() : gfx::Rect();
    // A stroke is centred on its path, so the path is pulled in by half the width to keep the
    // outline inside the sprite. A 100 by 20 sprite at the origin with width 1 gives 0.5 to 99.5
    // across and 0.5 to 19.5 up.
    const gfx::Rect r(s.x() + w / 2, s.y() + w / 2, s.width() - w, s.height() - w);
    Paths p;
    p.bg = gfx::Path::withRoundedRect(r, R, R);
    // A triangle pointing down, h/2 wide and h/3 high, centred h/2 left of the right edge.
    const double h = r.height();
    p.arrow.moveTo({r.maxX() - 0.5 * h, r.y() + h / 3});
    p.arrow.lineTo({r.maxX() - 0.25 * h, r.y() + h - h / 3});
    p.arrow.lineTo({r.maxX() - 0.75 * h, r.y() + h - h / 3});
    p.arrow.closePath();
    const gfx::Rect b(r.maxX() - 0.75 * h, r.y() + h / 3, 0.5 * h, h / 3);
    // The circle is built on the triangle's longer side around the triangle's centre, then grown
    // by 1.5 all round. For h = 18 the triangle is 9 by 6 and the circle 12 across.
    const double side = std::max(b.width(), b.height());
    const gfx::Rect circle = gfx::Rect(b.x(), b.y() + b.height() / 2 - side / 2, side, side).insetBy(-1.5, -1.5);
    p.arrowBG = gfx::Path::withEllipse(circle);
    // Without a background sprite, or with one no larger than its stroke, the width or height is
    // zero or negative; drawFace then draws nothing.
    p.valid = r.width() > 0 && r.height() > 0;
    // The lock is taken after the paths are built, so a render waits just for the move. The
    // generation goes into the face key, which keeps pixels drawn with older paths from matching.
    std::lock_guard<std::mutex> g(pathLock_);
    paths_ = std::move(p);
    ++pathGeneration_;
}

PopUpButtonUIObjectControl::Paths PopUpButtonUIObjectControl::paths() const {
    std::lock_guard<std::mutex> g(pathLock_);
    return paths_;
}

// ---- drawing (render thread)

namespace {
// Shared among the 8 kept faces this leaves 8192 pixels for each: a render of 200 by 40 (8000) is
// kept, one of 220 by 40 (8800) is not.
constexpr double kMaxKeptFacePixels = 256.0 * 256.0;  // the kept faces in all; larger faces draw every time
}  // namespace

// Colours and arrow image are compared as pointers. A newly published set with equal values
// therefore counts as different, which costs one extra drawing but cannot show stale pixels.
bool PopUpButtonUIObjectControl::FaceKey::operator==(const FaceKey& o) const {
    return colors == o.colors && transition == o.transition && caution == o.caution && text == o.text &&
           arrowImage == o.arrowImage && place == o.place;
}

void PopUpButtonUIObjectControl::drawBgSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> m = popUp();
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!m || !sprite || !ctx) return;
    if (!face_.restored) {
        Paths freshPaths;
        std::optional<FaceKey> fresh;
        // No prepared key means that drawOffscreen did not set up this draw, so the state is read
        // here for this one use and the result is not kept.
        if (!face_.key) fresh = faceKey(*m, sprite->rect(), freshPaths);
        drawFace(*ctx, face_.key ? *face_.key : *fresh, face_.key ? face_.paths : freshPaths);
        // Kept before the learn tint goes on: the learn flag is not part of the key, so a tinted
        // copy would later come back with learning switched off.
        if (face_.key && face_.keep) keptFaces_.keep(*ctx, *face_.key);
    }
    if (!preventClickInspect() && appservices::hardwareLearnFlag()) {
        ctx->saveGState();
        ctx->setBlendMode(gfx::BlendMode::Plus);
        ctx->setFillColor(appservices::hlmColor());
        ctx->fillRect(sprite->rect());
        ctx->restoreGState();
    }
}

std::vector<KXUIObjectControl::ShownText> PopUpButtonUIObjectControl::shownTexts() const {
    Ref<PopUpButtonUIObject> m = popUp();
    Ref<KXSprite> bg = bgSprite();
    if (!m || !bg) return {};
    const std::string text = m->displayString();
    if (text.empty()) return {};
    const gfx::Rect r = bg->rect();
    // From 4 points in to the arrow's square, with 2 clear of it.
    const std::shared_ptr<const Value> set = m->relevantColorSet();
    // Measured in the font of the off look, also during a flash. On a 100 by 20 button the room is
    // 80, and with 4 before the text and 2 after it a title up to 74 wide fits.
    const double needed = 4 + (set ? cachedLook(set, false) : Look()).font.widthOfString(text) + 2;
    return {{text, needed, r.width() - r.height()}};
}

PopUpButtonUIObjectControl::FaceKey PopUpButtonUIObjectControl::faceKey(const PopUpButtonUIObject& m,
                                                                        const gfx::Rect& rect, Paths& paths) const {
    // Everything drawFace uses is gathered here, so a model that changes during the render cannot
    // make the drawn pixels disagree with the key they are kept under.
    FaceKey key;
    key.colors = m.relevantColorSet();
    key.transition = needsExtraRedraw();
    key.text = m.displayString();
    // The image is the one set on the control, while caution records just that the model names
    // one; the image wins in drawFace.
    key.arrowImage = customArrowImage();
    key.caution = !m.customArrowImage().empty();
    key.place.rect = rect;
    // Paths and generation are read under one lock. Read separately, old paths could be filed
    // under a new generation and be put back after a layout change.
    std::lock_guard<std::mutex> g(pathLock_);
    paths = paths_;
    key.place.pathGeneration = pathGeneration_;
    return key;
}

void PopUpButtonUIObjectControl::drawFace(gfx::Context& ctx, const FaceKey& key, const Paths& p) {
    if (!p.valid) return;
    const Look look = cachedLook(key.colors, key.transition);
    const gfx::Rect& r = key.place.rect;
    ctx.saveGState();
    ctx.beginPath();
    ctx.addPath(p.bg);
    // Keeps the gradient, a long title and a custom image inside the rounded corners. The clip is
    // lifted before the outline is stroked, as half of the stroke lies outside this path.
    ctx.clip();
    bezierpaths::drawThreePieceGradientInRect(ctx, r,
                                              {look.fill.red, look.fill.green, look.fill.blue, look.fill.alpha});
    ctx.setFont(look.font);
    ctx.setFillColor(look.text);
    const double ascent = look.font.ascender(), descent = look.font.descender();
    // Centres the text box on the middle, with the descender counted as negative: ascent 10 and
    // descent -2 put the baseline 4 below the middle, so the text reaches 6 either way.
    ctx.drawText(key.text, {r.x() + 4, r.y() + r.height() / 2 - (ascent - descent) / 2 - descent});
    const gfx::Rect square(r.maxX() - r.height(), r.y(), r.height(), r.height());
    if (key.arrowImage) {
        ctx.drawImage(*key.arrowImage, square);
    } else if (key.caution) {
        drawCaution(ctx, square);
    } else {
        ctx.setFillColor(look.text);
        // The circle takes the text colour and the arrow on top of it the fill colour, so the
        // arrow looks cut out; in the other order the circle would cover it.
        ctx.fill(p.arrowBG);
        ctx.setFillColor(look.fill);
        ctx.fill(p.arrow);
    }
    ctx.restoreGState();
    if (look.strokeWidth > 0) {
        ctx.setLineWidth(look.strokeWidth);
        ctx.setStrokeColor(look.stroke);
        ctx.stroke(p.bg);
    }
}

void PopUpButtonUIObjectControl::drawPresetSprite(const Ref<KXSprite>& sprite) {
    Ref<PopUpButtonUIObject> m = popUp();
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (!m || !sprite || !ctx || !m->showPresetButtons()) return;
    // Preset buttons stay in the off colours while the face flashes.
    const Look look = cachedLook(m->relevantColorSet(), false);
    auto preset = std::dynamic_pointer_cast<KXUIObjectPreset>(sprite->NRUserInfo());
    long i = -1;
    if (preset) {
        // Searched in a copy, so the array's lock is not held while drawing. A preset that has
        // left the array since the layout keeps i at -1.
        const auto presets = m->presetArray()->lockCreateArrayCopy();
        const auto at = std::find(presets.begin(), presets.end(), preset);
        if (at != presets.end()) i = long(at - presets.begin());
    }
    const long n = long(m->presetArrayCount());
    const gfx::Rect r = sprite->rect();
    ctx->setFillColor(look.presetFill);
    // The row is rounded at its two ends: of three presets, 0 gets round left corners, 1 is a
    // plain rectangle and 2 gets round right corners.
    if (i != 0 && i != n - 1)
        ctx->fillRect(r);
    else
        ctx->fill(bezierpaths::roundRectPathInRect(r, 5,
                                                   i == 0
                                                       ? bezierpaths::kCornerMinXMaxY | bezierpaths::kCornerMinXMinY
                                                       : bezierpaths::kCornerMaxXMaxY | bezierpaths::kCornerMaxXMinY));
    if (!preset) return;
    const std::string name = preset->presetName();
    const ui::Font font = ui::Font::systemFont(9);
    ctx->setFont(font);
    ctx->setFillColor(look.text);
    const double width = font.widthOfString(name);
    ctx->drawText(name, {r.midX() - width / 2, r.midY() - (font.ascender() + font.descender()) / 2});
}

void PopUpButtonUIObjectControl::renderToBitmap() {
    const gfx::Size s = renderGeometry().frameSize;
    // Rounded up before the test, so a frame 0.4 wide still renders as one pixel column, while a
    // width or height of zero stops here.
    if (std::ceil(s.width) < 1 || std::ceil(s.height) < 1) return;
    KXUIObjectControl::renderToBitmap();
}

void PopUpButtonUIObjectControl::drawOffscreen(gfx::Context& ctx, const gfx::Rect& bounds) {
    Ref<PopUpButtonUIObject> m = popUp();
    const ui::Color clear = clearColor();
    // Starts empty, so that with a hidden background or no model nothing from an earlier render
    // can be used.
    face_ = FaceRender{};
    if (Ref<KXSprite> bg = bgSprite(); m && bg && !bg->hidden()) {
        FaceKey key = faceKey(*m, bg->rect(), face_.paths);
        face_.restored = keptFaces_.restore(ctx, key, bounds, clear);
        const RenderGeometry g = renderGeometry();
        // A custom arrow image may change its pixels under the same pointer: drawn every time.
        face_.keep = !face_.restored && !key.arrowImage && g.pixelCount() * double(kKeptFaces) <= kMaxKeptFacePixels;
        // Moved last, because the line before still reads the key's arrow image.
        face_.key = std::move(key);
    }
    // Restored pixels already contain the clear colour; filling now would wipe them out.
    if (!face_.restored) fillClearColor(ctx, bounds, clear);
    drawSprites(ctx, bounds);
    // Cleared at once, which also lets go of the colours and image held by the key; a later
    // drawBgSprite outside this method then reads the current state.
    face_ = FaceRender{};
    if (!m) return;
    ctx.saveGState();
    if (m->enabled()) {
        // Drawn after the sprites and thus never part of a kept face. When both kinds of drop are
        // under way, the data source's red wins over green.
        if (!preventClickInspect() && (targetOfDataSourceDrop() || targetOfOSCSendDrop())) {
            ctx.setBlendMode(gfx::BlendMode::Plus);
            ctx.setFillColor(targetOfDataSourceDrop() ? ui::Color{1, 0, 0, 1} : ui::Color{0, 1, 0, 1});
            ctx.fillRect(bounds);
        }
    } else {
        // The veil is the clear colour at 65%, laid just where pixels already are, so transparent
        // corners stay transparent. A fully transparent clear colour gives no veil.
        const ui::Color clear = clearColor();
        if (clear.alpha > 0) {
            ctx.setBlendMode(gfx::BlendMode::SourceAtop);
            ctx.setFillColor(ui::Color{clear.red, clear.green, clear.blue, 0.65});
            ctx.fillRect(bounds);
        }
    }
    ctx.restoreGState();
}

// While another render is pending the flag stays on, as that render has yet to show the flash.
// Clearing it asks for one more render in the off colours, after which the flag is false and the
// cycle ends.
void PopUpButtonUIObjectControl::finishedDrawing() {
    // The flash frame has been shown: back to the off colours.
    if (needsExtraRedraw() && !needsRender()) setNeedsExtraRedraw(false);
}

// ---- flash, arrow image, window

void PopUpButtonUIObjectControl::setNeedsExtraRedraw() {
    if (deleted() || !isInWindow() || cachedVisibleRect().isEmpty()) return;
    setNeedsExtraRedraw(true);
}

// Unlike the overload without an argument, this does not test visibility. The lock is recursive,
// so a thread that already holds it may call this; the render request is needed for the new
// colours to appear.
void PopUpButtonUIObjectControl::setNeedsExtraRedraw(bool flag) {
    if (deleted()) return;
    std::lock_guard<std::recursive_mutex> g(offscreenLock());
    needsExtraRedraw_.store(flag);
    setNeedsRender(true);
}

bool PopUpButtonUIObjectControl::userEditableContents() const {
    Ref<PopUpButtonUIObject> m = popUp();
    return m && m->userEditableContents();
}

void PopUpButtonUIObjectControl::setUserEditableContents(bool flag) {
    if (Ref<PopUpButtonUIObject> m = popUp()) m->setUserEditableContents(flag);
}

Ref<ui::Image> PopUpButtonUIObjectControl::customArrowImage() const {
    std::lock_guard<std::mutex> g(customArrowImageLock_);
    return customArrowImage_;
}

void PopUpButtonUIObjectControl::setCustomArrowImage(const Ref<ui::Image>& image) {
    {
        std::lock_guard<std::mutex> g(customArrowImageLock_);
        customArrowImage_ = image;
    }
    // Asked for after the image lock is released, since a render takes that lock to read the
    // image.
    setNeedsRender(true);
}

void PopUpButtonUIObjectControl::viewDidMoveToWindow() {
    KXUIObjectControl::viewDidMoveToWindow();
    Ref<PopUpButtonUIObject> m = popUp();
    // Echoes catch up with values that arrived while the control was hidden.
    if (m && m->ignoreReceiversIfNotVisible() && !m->skipReceivedValBecauseNotVisible()) m->resendLastEchoMsg();
}
