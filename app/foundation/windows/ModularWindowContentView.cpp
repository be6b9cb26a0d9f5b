/*
 * Draws a modular window's background, title bar, borders and resize handle as sprites and turns
 * mouse actions on them into window moves and resizes that snap to other windows. Live views share
 * a registry, a colour dictionary and its manager, created on first use; generalInit enters a view
 * in the registry and prepareToBeDeleted removes it. Snapping, gathering of attached windows and
 * the search for a snapshot's window walk a copy of that registry. Collapsing shrinks the window
 * to its title bar while expandedSize keeps the full size, and a collapsed window's snapshot
 * stores both.
 */
#include "app/foundation/windows/ModularWindowContentView.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "app/foundation/windows/ModularWindow.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
using keyedarchive::colorValue;
using MWCV = ModularWindowContentView;
using ViewList = std::vector<Ref<MWCV>>;

Value set(double bg, double bar, const ui::Color& title, double titleSize, const ui::Color& label,
          const ui::Color& resize, const ui::Color& expand) {
    const std::string font = "Bitstream Vera Sans";
    return Value::dictionary({{"ModWindowColorBG", colorValue(ui::Color::white(bg))},
                              {"ModWindowColorTitleBar", colorValue(ui::Color::white(bar))},
                              {"ModWindowColorTitleAttribs", colorfamily::textAttribs(title, font, titleSize)},
                              {"ModWindowColorLabelAttribs", colorfamily::textAttribs(label, font, 10)},
                              {"ModWindowColorResize", colorValue(resize)},
                              {"ModWindowColorExpand", colorValue(expand)}});
}

// State shared by all content views. The screen lock flag is atomic because it is read and set
// without another lock.
struct WindowClass {
    Ref<MutLockArray<MWCV>> registry = MutLockArray<MWCV>::initWithCapacity(0);
    Ref<ColorDict> dict;
    Ref<ModularWindowColorManager> manager;
    std::atomic<bool> lockToMainScreen{true};
};

ThemeColorManager::Layout windowManagerLayout() {
    ThemeColorManager::Layout layout;
    layout.interfaceName = "ModularWindowColorManager";
    layout.familyNotification = kRedrawWindowsNotification;
    layout.notifyForOtherSenders = true;
    layout.wells = {{"bg", {"ModWindowColorBG"}, kRedrawLabelsNotification},
                    {"titleBar", {"ModWindowColorTitleBar"}, ""},
                    {"expand", {"ModWindowColorExpand"}, ""},
                    {"resize", {"ModWindowColorResize"}, ""},
                    {"frontTabTextColor", {"frontTabText"}, ""},
                    {"frontTabColor", {"frontTab"}, ""},
                    {"backTabTextColor", {"backTabText"}, ""},
                    {"backTabColor", {"backTab"}, ""},
                    {"fontColor", {"ModWindowColorTitleAttribs", "NSColor"}, ""},
                    {"labelText", {"ModWindowColorLabelAttribs", "NSColor"}, kRedrawLabelsNotification},
                    {"tableFill", {"tableAttribs", "fill"}, kRedrawTablesNotification},
                    {"tableFrame", {"tableAttribs", "frame"}, kRedrawTablesNotification},
                    {"tableSelection", {"tableAttribs", "selection"}, kRedrawTablesNotification},
                    {"tableText", {"tableAttribs", "textAttribs", "NSColor"}, kRedrawTablesNotification}};
    layout.fonts = {{"fontNameField", "fontSizeSlider", "fontSizeField", {"ModWindowColorTitleAttribs"}, ""},
                    {"labelTextFont",
                     "labelTextFontSize",
                     "labelTextFontSizeLabel",
                     {"ModWindowColorLabelAttribs"},
                     kRedrawLabelsNotification},
                    {"tableTextFont",
                     "tableTextFontSize",
                     "tableTextFontSizeLabel",
                     {"tableAttribs", "textAttribs"},
                     kRedrawTablesNotification}};
    return layout;
}

// Built once, on first use, and left allocated for the life of the process, so it can still be
// reached during static destruction. Nothing called while it is being built may call windowClass()
// again, since re-entering a static initializer is undefined; the manager therefore gets the
// dictionary as an argument.
WindowClass& windowClass() {
    static WindowClass* state = [] {
        auto* c = new WindowClass;
        auto& defaults = UserDefaults::standard();
        if (defaults.objectForKey("lockWindowsToMainScreen").isNumber())
            c->lockToMainScreen.store(defaults.boolForKey("lockWindowsToMainScreen"));
        c->dict = colorfamily::makeFamilyDict(MWCV::defaultWindowColors(), "windowColorDict");
        c->manager = ModularWindowColorManager::make(c->dict);
        return c;
    }();
    return *state;
}

bool meets(const gfx::Rect& a, const gfx::Rect& b) { return a.intersects(b); }

// Gives the title bar a snap strip 3 high along its top edge: a bar at y 100 that is 16 high gives
// y 113 to 116.
gfx::Rect topThree(const gfx::Rect& t) { return gfx::Rect(t.x(), t.y() + t.height() - 3, t.width(), 3); }

bool contains(const ViewList& list, const MWCV* v) {
    return std::any_of(list.begin(), list.end(), [&](const Ref<MWCV>& m) { return m.get() == v; });
}

// Pulls n's bottom, then its top, onto v's when they are within 3 points. With y 102 and height
// 200 against v's y 100 and height 180, n drops to y 100; its top at 300 is then 20 from 280 and
// stays. If both tests pass, the top edge decides.
void alignVertically(gfx::Rect& n, const gfx::Rect& v) {
    if (std::abs(n.y() - v.y()) <= 3) n.origin.y = v.y();
    if (std::abs(n.y() + n.height() - (v.y() + v.height())) <= 3) n.origin.y = v.y() + v.height() - n.height();
}

void alignHorizontally(gfx::Rect& n, const gfx::Rect& v) {
    if (std::abs(n.x() - v.x()) <= 3) n.origin.x = v.x();
    if (std::abs(n.x() + n.width() - (v.x() + v.width())) <= 3) n.origin.x = v.x() + v.width() - n.width();
}

gfx::Rect tlFrameOf(ui::Window& window, const gfx::Rect& screenFrame) {
    if (auto* modular = dynamic_cast<ModularWindow*>(&window)) return modular->TLFrame();
    return windowgeom::topLeftFrame(window.frame(), screenFrame);
}
}  // namespace

Value MWCV::defaultWindowColors() {
    auto black = ui::Color::blackColor(), white = ui::Color::whiteColor(), red = ui::Color::redColor();
    const std::string font = "Bitstream Vera Sans";
    auto selection = ui::Color::deviceRGB(0.956481, 0.705699, 0.173892);
    Value unlocked = set(0.554348, 0.050004, white, 11, black, ui::Color::white(0.299992), ui::Color::white(0.500023));
    unlocked.set("frontTab", colorValue(ui::Color::white(0.55)));
    unlocked.set("frontTabText", colorValue(black));
    unlocked.set("backTab", colorValue(ui::Color::white(0.426032)));
    unlocked.set("backTabText", colorValue(black));
    unlocked.set("tableAttribs", Value::dictionary({{"fill", colorValue(ui::Color::white(0.456522))},
                                                    {"frame", colorValue(black)},
                                                    {"selection", colorValue(selection)},
                                                    {"textAttribs", colorfamily::textAttribs(black, font, 10)}}));
    Value locked = set(1, 0, white, 10, red, red, red);
    auto green = ui::Color::greenColor();
    locked.set("tableAttribs", Value::dictionary({{"fill", colorValue(green)},
                                                  {"frame", colorValue(black)},
                                                  {"selection", colorValue(green)},
                                                  {"textAttribs", colorfamily::textAttribs(white, font, 9)}}));
    return Value::dictionary({{"unlocked", unlocked}, {"locked", locked}});
}

const Ref<MutLockArray<MWCV>>& MWCV::_modWinContentViewArray() { return windowClass().registry; }
Ref<ColorDict> MWCV::_windowColorDict() { return windowClass().dict; }
Ref<ThemeColorManager> MWCV::_modWinColorManager() { return windowClass().manager; }
bool MWCV::lockWindowsToMainScreen() { return windowClass().lockToMainScreen.load(); }
void MWCV::setLockWindowsToMainScreen(bool flag) { windowClass().lockToMainScreen.store(flag); }

Ref<ModularWindowColorManager> ModularWindowColorManager::make(Ref<ColorDict> dict) {
    auto manager = makeObject<ModularWindowColorManager>(windowManagerLayout(), std::move(dict));
    manager->loadInterface();
    return manager;
}

Ref<ColorDict> ModularWindowColorManager::getRelevantColorDict() {
    if (!dict_) return nullptr;
    // Picks the set the editor shows and changes: the locked one when the button's value is 1.
    // ModularWindowContentView::getRelevantColorDict reads the unlocked set whatever the button
    // says.
    return dict_->subset(shownValue("lockedButton").toInt() == 1 ? "locked" : "unlocked");
}

gfx::Rect MWCV::moveRectSoWithinScreen(const gfx::Rect& in, const gfx::Rect& s) {
    gfx::Rect r = in;
    // The later tests win: right before left, top before bottom. On a screen from x 0 to 1000, a
    // rect at 900 and 200 wide moves to 800, while one 1200 wide is first put at -200 and then at
    // 0. The bottom is tested a second time because pulling a tall rect under the menu bar can
    // push it below the screen.
    if (r.x() + r.width() > s.x() + s.width()) r.origin.x = s.x() + s.width() - r.width();
    if (r.x() < s.x()) r.origin.x = s.x();
    if (r.y() < s.y()) r.origin.y = s.y();
    if (r.y() + r.height() > s.y() + s.height() - kMenuBarHeight)
        r.origin.y = s.y() + s.height() - kMenuBarHeight - r.height();
    if (r.y() < s.y()) r.origin.y = s.y();
    return r;
}

// ---- life

MWCV::ModularWindowContentView(const gfx::Rect& frame)
    : KXSpriteView(frame),
      minSize_(frame.size),
      expandedSize_(frame.size),
      draggedWindows_(MutLockArray<MWCV>::initWithCapacity(0)) {}

Ref<MWCV> MWCV::initWithFrame(const gfx::Rect& frame) { return makeView<MWCV>(frame); }

void MWCV::observe(const std::string& name, void (MWCV::*action)()) {
    // The view is held weakly and checked again when the action runs, since the notification may
    // come from another thread and the view may be gone by the time the main thread takes it up.
    // The token is kept so that prepareToBeDeleted can remove the observer.
    WeakRef<MWCV> weak = weakSelf<MWCV>();
    auto token = NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak, action](const Notification&) {
        dispatch::asyncMainOrNow([weak, action] {
            if (auto self = weak.lock(); self && !self->deleted()) (self.get()->*action)();
        });
    });
    std::lock_guard guard(observerLock_);
    observers_.push_back(token);
}

void MWCV::generalInit() {
    KXSpriteView::generalInit();
    windowClass();
    screenFrame_ = windowgeom::primaryScreenFrame();
    collapsedFlag_ = false;
    auto manager = spriteManager();
    // Title bar, bottom strip and borders are made at the bottom of the sprite order and the
    // resize handle at the top, because the handle lies over the bottom strip. The 1 by 1 rects
    // are placeholders until updateSprites.
    auto make = [&](bool top, auto draw, auto action) {
        Ref<KXSprite> sprite = top ? manager->makeNewSpriteAtTopForRect(gfx::Rect(1, 1, 1, 1))
                                   : manager->makeNewSpriteAtBottomForRect(gfx::Rect(1, 1, 1, 1));
        sprite->setDelegate(selfRef<Object>());
        sprite->setDrawCallback(draw);
        sprite->setActionCallback(action);
        return sprite;
    };
    titleBarSprite_ = make(false, &MWCV::drawTitleBarSprite, &MWCV::moveSpriteAction);
    bottomTitleBarSprite_ = make(false, &MWCV::drawBorderSprite, &MWCV::moveSpriteAction);
    resizeHandleSprite_ = make(true, &MWCV::drawResizeHandleSprite, &MWCV::resizeSpriteAction);
    leftBorderSprite_ = make(false, &MWCV::drawBorderSprite, &MWCV::moveSpriteAction);
    rightBorderSprite_ = make(false, &MWCV::drawBorderSprite, &MWCV::moveSpriteAction);
    bottomBorderSprite_ = make(false, &MWCV::drawBorderSprite, &MWCV::moveSpriteAction);
    titleString_ = KXSafeString::initWithString("");
    sizeString_ = KXSafeString::initWithString("asdf");
    if (auto attribs = getRelevantColorDict()->textAttribsAt({"ModWindowColorTitleAttribs"})) {
        titleString_->setFontAttributes(*attribs);
        sizeString_->setFontAttributes(*attribs);
    }
    // Registered after the sprites and title strings exist, because other windows read a
    // registered view's border sprites when they snap.
    _modWinContentViewArray()->lockAddObject(selfRef<MWCV>());
    observe(kRedrawWindowsNotification, &MWCV::redrawNotification);
    observe(kApplicationDidChangeScreenParametersNotification, &MWCV::screenChangeNotification);
}

void MWCV::awakeFromNib() {
    auto window = contentWindow();
    if (auto bg = bgColor(); bg && window) window->setBackgroundColor(*bg);
}

void MWCV::prepareToBeDeleted() {
    if (deleted()) return;
    // Leaving the registry first keeps other windows from snapping to this one or gathering it
    // during teardown. The tokens are swapped out so that removal runs without holding
    // observerLock_, which observe() also takes.
    _modWinContentViewArray()->lockRemoveIdenticalPtr(this);
    std::vector<NotificationToken> tokens;
    {
        std::lock_guard guard(observerLock_);
        tokens.swap(observers_);
    }
    for (auto& token : tokens) NotificationCenter::defaultCenter().removeObserver(token);
    draggedWindows_->lockRemoveAllObjects();
    KXSpriteView::prepareToBeDeleted();
}

std::string MWCV::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    auto window = contentWindow();
    return "<" + className() + " " + address + "/" + (window ? window->title() : std::string("(null)")) + ">";
}

void MWCV::screenChangeNotification() { screenFrame_ = windowgeom::primaryScreenFrame(); }

void MWCV::setWindowFrame(const gfx::Rect& frame, bool display) const {
    if (auto window = contentWindow()) ModularWindow::setFrameOfWindow(*window, frame, display);
}

// ---- format supplier

Ref<ColorDict> MWCV::getRelevantColorDict() { return _windowColorDict()->subset("unlocked"); }

std::optional<TextAttribs> MWCV::textLabelAttribs() {
    auto set = getRelevantColorDict();
    auto attribs = set ? set->textAttribsAt({"ModWindowColorLabelAttribs"}) : std::nullopt;
    if (!attribs) KXLog("\terr: returning nil fontAttribs! 3");
    return attribs;
}

std::optional<ui::Color> MWCV::bgColor() {
    auto set = getRelevantColorDict();
    return set ? set->colorAt({"ModWindowColorBG"}) : std::nullopt;
}

std::optional<TableAttribs> MWCV::tableAttribs() {
    auto set = getRelevantColorDict();
    return set ? set->tableAttribsAt({"tableAttribs"}) : std::nullopt;
}

std::optional<ui::Color> MWCV::titleBarColor() {
    auto set = getRelevantColorDict();
    return set ? set->colorAt({"ModWindowColorTitleBar"}) : std::nullopt;
}

// ---- events

void MWCV::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    KXSpriteView::mouseDown(e);
    // Handling the click can tear the view down, so deleted() is tested again. A click that hit
    // neither a sprite nor a subview clears the inspected low-level items.
    if (!deleted() && !spriteManager()->spriteInUse() && !clickedSubview()) appservices::uninspectLowLevelUIItems();
}

void MWCV::keyDown(const ui::Event& e) {
    auto window = contentWindow();
    if (!(window && dynamic_cast<ui::TableView*>(window->firstResponder()))) appservices::keyPressed(e);
}

void MWCV::keyUp(const ui::Event& e) {
    auto window = contentWindow();
    if (!(window && dynamic_cast<ui::TableView*>(window->firstResponder()))) appservices::keyPressed(e);
}

void MWCV::setFrame(const gfx::Rect& frame) {
    // The size is recorded here only while expanded; setCollapsedFlag raises the flag before it
    // shrinks the window, so the bar height is not taken for the full size. The text below is what
    // the title bar shows during a resize, with fractions cut off: 320.7 by 200 reads 320 x 200.
    if (!collapsedFlag_) setExpandedSize(frame.size);
    char text[64];
    std::snprintf(text, sizeof text, "%d x %d", int(frame.width()), int(frame.height()));
    if (sizeString_ && sizeString_->string() != text) sizeString_->setString(text);
    KXSpriteView::setFrame(frame);
}

// ---- layout and drawing

void MWCV::updateSprites() {
    gfx::Rect b = bounds();
    double w = b.width(), h = b.height(), base = b.y(), top = b.y() + b.height();
    // The strips follow the visible edges, also while collapsed (bounds moved up).
    if (auto s = titleBarSprite()) s->setRect(gfx::Rect(0, top - kBarHeight, w, kBarHeight));
    if (bottomTitleBarSprite_) bottomTitleBarSprite_->setRect(gfx::Rect(0, base, w, kBarHeight));
    // The border strips straddle the edges, 3 inside and 3 outside. In bounds 200 by 100 the left
    // one runs from -3 to 3, the right from 197 to 203 and the bottom from -3 to 3, and the resize
    // box is at (186, 2). The snap code relies on this width of 6.
    if (auto s = leftBorderSprite()) s->setRect(gfx::Rect(-3, base, 6, h));
    if (auto s = rightBorderSprite()) s->setRect(gfx::Rect(w - 3, base, 6, h));
    if (auto s = bottomBorderSprite()) s->setRect(gfx::Rect(0, base - 3, w, 6));
    gfx::Rect k(w - 14, base + 2, 12, 12);
    if (auto s = resizeHandleSprite()) {
        s->setRect(k);
        s->setLocked(collapsedFlag_);
        s->setHidden(collapsedFlag_);
    }
    gfx::Path p;
    p.moveTo({k.x() + 0.915, k.y() + 4.563});
    p.lineTo({k.x() + 7.437, k.y() + 11.085});
    p.lineTo({k.x() + 9.824, k.y() + 2.177});
    p.closePath();
    resizePath_ = p;
    KXSpriteView::updateSprites();
}

void MWCV::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    // Layout comes first, so sprites draw at current positions; then background, sprites and
    // subviews follow from back to front.
    updateSpritesIfNeeded();
    if (auto bg = bgColor()) {
        ctx.setFillColor(*bg);
        ctx.fillRect(bounds());
    }
    spriteManager()->drawRect(dirty, &ctx);
    drawKXSubviews(ctx);
}

Ref<KXSafeString> MWCV::titleBarText() const {
    auto resize = resizeHandleSprite();
    // While the resize handle is being dragged the title bar shows the window's size in place of
    // its title.
    bool resizing = mouseIsDown() && resize && spriteManager()->spriteInUse() == resize;
    return resizing ? sizeString_ : titleString_;
}

void MWCV::drawTitleBarSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    gfx::Rect r = sprite->rect();
    if (auto bar = titleBarColor()) {
        ctx->setFillColor(*bar);
        ctx->fillRect(r);
    }
    titleBarText()->drawAtPoint(gfx::Point{r.x() + 17, r.y()}, *ctx);
}

void MWCV::drawBorderSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    if (auto bar = titleBarColor()) {
        ctx->setFillColor(*bar);
        ctx->fillRect(sprite->rect());
    }
}

void MWCV::drawResizeHandleSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || appservices::windowLock()) return;
    auto set = getRelevantColorDict();
    if (auto color = set ? set->colorAt({"ModWindowColorResize"}) : std::nullopt) {
        ctx->setFillColor(*color);
        ctx->fill(resizePath_);
    }
}

void MWCV::redrawNotification() {
    if (deleted()) return;
    auto set = getRelevantColorDict();
    if (auto attribs = set ? set->textAttribsAt({"ModWindowColorTitleAttribs"}) : std::nullopt) {
        titleString_->setFontAttributes(*attribs);
        sizeString_->setFontAttributes(*attribs);
    }
    auto window = contentWindow();
    if (auto bg = bgColor(); bg && window) window->setBackgroundColor(*bg);
    // Views that take their formats from this one hold the old colours, so the news goes down the
    // tree as well.
    views::formatSupplierMayHaveChanged(this);
    setNeedsDisplay(true);
}

// ---- collapse

void MWCV::setCollapsedFlag(bool flag) {
    if (flag == collapsedFlag_) return;
    auto window = contentWindow();
    gfx::Rect f = window ? window->frame() : frame();
    gfx::Rect b = bounds();
    if (flag) {
        // An expanded frame (100, 100, 300, 200) becomes (100, 300 - kBarHeight, 300, kBarHeight),
        // keeping the top edge at 300. The bounds origin moves up to 200 - kBarHeight, so the
        // strip still visible is the title bar; b was read before the change because it must hold
        // the full height. Autoresizing stays off while collapsed, so subviews keep their expanded
        // layout.
        collapsedFlag_ = true;
        setExpandedSize(f.size);
        setAutoresizesSubviews(false);
        if (window)
            setWindowFrame(gfx::Rect(f.x(), f.y() + f.height() - kBarHeight, f.width(), kBarHeight), true);
        else
            setFrame(gfx::Rect(f.x(), f.y() + f.height() - kBarHeight, f.width(), kBarHeight));
        setBoundsOrigin(gfx::Point{b.x(), b.height() - kBarHeight});
    } else {
        collapsedFlag_ = false;
        // The reverse of the above: y goes from 300 - kBarHeight down by 200 - kBarHeight to 100.
        // Autoresizing comes back on after the frame and bounds are restored, so subviews are not
        // stretched from the bar's size.
        gfx::Size e = expandedSize();
        setAutoresizesSubviews(false);
        gfx::Rect expanded(f.x(), f.y() - (e.height - kBarHeight), e.width, e.height);
        if (window)
            setWindowFrame(expanded, true);
        else
            setFrame(expanded);
        setBoundsOrigin(gfx::Point{0, 0});
        setAutoresizesSubviews(true);
    }
    updateSprites();
    setNeedsDisplay(true);
}

// ---- snapshot

Value MWCV::createSnapshot() {
    auto window = contentWindow();
    gfx::Rect tl = window ? tlFrameOf(*window, screenFrame_) : windowgeom::topLeftFrame(gfx::Rect(), screenFrame_);
    // The frame is stored as it is, so a collapsed window saves its bar here and its full size
    // under exSz. Without a window a zero rect is converted and stored.
    Value snap = Value::dictionary({{"frm", Value(windowgeom::stringFromRect(tl))}});
    if (collapsedFlag_) {
        snap.set("clps", Value(true));
        snap.set("exSz", Value(windowgeom::stringFromSize(expandedSize())));
    }
    return snap;
}

void MWCV::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    gfx::Rect tl = windowgeom::rectFromString(snap["frm"].toString());
    // Everything is checked before the window is touched: an unusable frame, or a clps entry with
    // an unusable exSz, leaves the window as it was.
    auto r = windowgeom::boundedFrame(windowgeom::topLeftFrame(tl, screenFrame_));
    if (!r) return;
    bool c = snap["clps"].toBool(false);
    gfx::Size e;
    if (snap.has("clps")) {
        auto bounded = windowgeom::boundedSize(windowgeom::sizeFromString(snap["exSz"].toString()));
        if (!bounded) return;
        e = *bounded;
    }
    // A collapsed snapshot without a usable expanded size keeps the window's own: a zero size
    // would leave a window no one can see or grab.
    if (c && !(e.width >= 1 && e.height >= 1)) e = expandedSize();
    // Collapsed, the window is its title bar under the saved top edge, kept on a screen.
    const gfx::Rect bar =
        c ? windowgeom::boundedFrame(gfx::Rect(r->x(), r->maxY() - kBarHeight, e.width, kBarHeight)).value_or(*r) : *r;
    if (!collapsedFlag_ && !c) {
        setWindowFrame(*r, true);
    } else if (collapsedFlag_ && c) {
        // setFrame does not record sizes while collapsed, so the expanded size has to be set by
        // hand.
        setExpandedSize(e);
        setWindowFrame(bar, true);
    } else if (!collapsedFlag_ && c) {
        // The expanded window hangs from the bar's top edge, so collapsing leaves it at the bar.
        setWindowFrame(gfx::Rect(bar.x(), bar.maxY() - e.height, e.width, e.height), true);
        setCollapsedFlag(true);
    } else {
        // Expanding first uses the old stored size; the saved frame set next overrides it and,
        // with the flag now clear, is recorded as the new expanded size.
        setCollapsedFlag(false);
        setWindowFrame(*r, true);
    }
}

// ---- snapping

gfx::Rect MWCV::screenRectOf(const Ref<KXSprite>& sprite) const {
    if (!sprite) return gfx::Rect();
    gfx::Rect r = sprite->rect();
    auto window = contentWindow();
    if (!window) return r;
    // Sprite rects are in bounds coordinates, so the bounds origin is taken off before the window
    // origin is added. That matters while collapsed, when the bounds origin has been moved up. The
    // content view is taken to start at the window's origin.
    gfx::Point b = bounds().origin, o = window->frame().origin;
    return r.offsetBy(o.x - b.x, o.y - b.y);
}

gfx::Rect MWCV::snapRectForLeftSprite() const { return screenRectOf(leftBorderSprite()); }
gfx::Rect MWCV::snapRectForRightSprite() const { return screenRectOf(rightBorderSprite()); }
gfx::Rect MWCV::snapRectForBottomSprite() const { return screenRectOf(bottomBorderSprite()); }
gfx::Rect MWCV::snapRectForTopSprite() const {
    auto t = titleBarSprite();
    return t ? topThree(screenRectOf(t)) : gfx::Rect();
}

ViewList MWCV::snapCandidates() const {
    ViewList dragged = draggedWindows_->lockCreateArrayCopy();
    ViewList out;
    // Windows being dragged along are left out, since they move with this one and would hold it to
    // its old place.
    for (const auto& v : _modWinContentViewArray()->lockCreateArrayCopy())
        if (v.get() != this && !v->deleted() && !contains(dragged, v.get())) out.push_back(v);
    return out;
}

gfx::Rect MWCV::snappedMoveFrame(gfx::Point d) const {
    auto window = contentWindow();
    gfx::Rect o = window ? window->frame() : frame();
    gfx::Rect n(std::trunc(o.x() + d.x), std::trunc(o.y() + d.y), o.width(), o.height());
    // The strips are shifted to the wanted position and then widened by 3 outwards, so a window is
    // caught a little before its border touches. They keep that position while n is adjusted, so
    // with several neighbours a later one can override an earlier one on the same axis.
    gfx::Rect l = snapRectForLeftSprite().offsetBy(d.x, d.y), r = snapRectForRightSprite().offsetBy(d.x, d.y);
    gfx::Rect t = snapRectForTopSprite().offsetBy(d.x, d.y), b = snapRectForBottomSprite().offsetBy(d.x, d.y);
    l = gfx::Rect(l.x() - 3, l.y(), l.width() + 3, l.height());
    r = gfx::Rect(r.x(), r.y(), r.width() + 3, r.height());
    t = gfx::Rect(t.x(), t.y(), t.width(), t.height() + 3);
    b = gfx::Rect(b.x(), b.y() - 3, b.width(), b.height() + 3);
    for (const auto& v : snapCandidates()) {
        gfx::Rect vl = v->snapRectForLeftSprite(), vr = v->snapRectForRightSprite();
        gfx::Rect vt = v->snapRectForTopSprite(), vb = v->snapRectForBottomSprite();
        if (meets(l, vr)) {
            // Snapped windows overlap by 3. A neighbour whose right edge is at 300 has its strip
            // from 297 to 303, so x becomes 297; a wanted x strictly between 294 and 309 brings
            // the strips together if they also meet vertically.
            n.origin.x = vr.x();
            alignVertically(n, vr);
        }
        if (meets(r, vl)) {
            n.origin.x = vl.x() + vl.width() - n.width();
            alignVertically(n, vl);
        }
        if (meets(t, vb)) {
            n.origin.y = vb.y() + vb.height() - n.height();
            alignHorizontally(n, vb);
        }
        if (meets(b, vt)) {
            n.origin.y = vt.y();
            alignHorizontally(n, vt);
        }
    }
    // Last, so staying on the screen wins over any snap.
    if (lockWindowsToMainScreen()) n = moveRectSoWithinScreen(n);
    return n;
}

gfx::Rect MWCV::snappedResizeFrame(gfx::Point delta) const {
    double dx = std::trunc(delta.x), dy = std::trunc(delta.y);
    auto window = contentWindow();
    gfx::Rect o = window ? window->frame() : frame();
    // The handle is at the lower right, so the top and left edges stay put and a negative dy makes
    // the window taller.
    gfx::Rect n(o.x(), o.y() + dy, o.width() + dx, o.height() - dy);
    gfx::Size min = minSize();
    // With a frame (100, 100, 200, 150), a delta of (-80, 60) and a minimum of 150 by 120, the
    // first result is (100, 160, 120, 90). The width is raised to 150 and dx becomes -50; the
    // height is raised to 120, y drops to 130 and dy becomes 30, so the top stays at 250. The
    // strips below need the corrected dx and dy.
    if (n.width() < min.width) {
        n.size.width = min.width;
        dx = min.width - o.width();
    }
    if (n.height() < min.height) {
        n.origin.y -= min.height - n.height();
        n.size.height = min.height;
        dy = o.height() - min.height;
    }
    gfx::Rect l = snapRectForLeftSprite(), r = snapRectForRightSprite(), t = snapRectForTopSprite(),
              b = snapRectForBottomSprite();
    l = gfx::Rect(l.x(), l.y() + dy, l.width(), l.height() - dy);
    r = gfx::Rect(r.x() + dx, r.y() + dy, r.width(), r.height() - dy);
    t = gfx::Rect(t.x(), t.y(), t.width() + dx, t.height());
    b = gfx::Rect(b.x(), b.y() + dy, b.width() + dx, b.height());
    for (const auto& v : snapCandidates()) {
        gfx::Rect vl = v->snapRectForLeftSprite(), vr = v->snapRectForRightSprite();
        gfx::Rect vt = v->snapRectForTopSprite(), vb = v->snapRectForBottomSprite();
        if (meets(r, vl)) {
            n.size.width = vl.x() + vl.width() - n.x();
            if (std::abs(n.y() - vl.y()) <= 3) {
                // Height first, because it needs the old y: from y 102 to a neighbour at 100 the
                // height grows by 2, then y moves down, and the top edge stays where it was.
                n.size.height += n.y() - vl.y();
                n.origin.y = vl.y();
            }
        }
        // The left edge does not move in a resize, so a neighbour there can only pull the bottom
        // edge into line.
        if (meets(l, vr) && std::abs(n.y() - vr.y()) <= 3) {
            n.size.height += n.y() - vr.y();
            n.origin.y = vr.y();
        }
        if (meets(t, vb) && std::abs(n.x() + n.width() - (vb.x() + vb.width())) <= 3)
            n.size.width = vb.x() + vb.width() - n.x();
        if (meets(b, vt)) {
            // The bottom edge lands 3 below the neighbour's top, the same overlap a move gives;
            // the height is worked out before y changes.
            n.size.height = n.y() + n.height() - vt.y();
            n.origin.y = vt.y();
            if (std::abs(n.x() + n.width() - (vt.x() + vt.width())) <= 3) n.size.width = vt.x() + vt.width() - n.x();
        }
    }
    if (lockWindowsToMainScreen()) n = clipRectSoWithinScreen(n);
    return n;
}

void MWCV::moveSpriteAction(const Ref<KXSprite>& sprite) {
    if (appservices::windowLock() || deleted()) return;
    int action = sprite->lastActionType();
    if (action == kKXSpriteMouseDown || action == kKXSpriteDoubleClick) {
        // A press starts the group afresh. Command takes the windows stacked below, Option those
        // attached on any side, directly or through others; Command is tested first and wins if
        // both are down. Without either the group stays empty and the window moves alone.
        draggedWindows_->lockRemoveAllObjects();
        uint32_t flags = sprite->mouseDownModifierFlags();
        ViewList gathered;
        if (flags & ui::kCommandKeyMask)
            addWindowsSnappedToMyBottomToThisArray(gathered);
        else if (flags & ui::kAlternateKeyMask)
            addWindowsSnappedToMeToThisArray(gathered, true);
        draggedWindows_->lockAddObjectsFromArray(gathered);
    } else if (action == kKXSpriteMouseUp) {
        draggedWindows_->lockRemoveAllObjects();
    } else if (action == kKXSpriteMouseDragged) {
        auto window = contentWindow();
        if (!window) return;
        gfx::Rect o = window->frame();
        gfx::Rect n = snappedMoveFrame(sprite->mouseDownDelta());
        setWindowFrame(n, true);
        for (const auto& v : draggedWindows_->lockCreateArrayCopy()) {
            auto other = v->contentWindow();
            if (v.get() == this || !other || other == window) continue;
            gfx::Rect f = other->frame();
            // The group moves by the distance this window really went, after snapping and screen
            // limits, so the windows stay attached to each other.
            ModularWindow::setFrameOfWindow(*other, f.offsetBy(n.x() - o.x(), n.y() - o.y()), true);
        }
    }
}

void MWCV::resizeSpriteAction(const Ref<KXSprite>& sprite) {
    if (appservices::windowLock() || deleted()) return;
    int action = sprite->lastActionType();
    if (action == kKXSpriteMouseDown || action == kKXSpriteDoubleClick) {
        draggedWindows_->lockRemoveAllObjects();
        if (sprite->mouseDownModifierFlags() & ui::kCommandKeyMask) {
            ViewList gathered;
            addWindowsSnappedToMyBottomToThisArray(gathered);
            draggedWindows_->lockAddObjectsFromArray(gathered);
        }
    } else if (action == kKXSpriteMouseUp) {
        draggedWindows_->lockRemoveAllObjects();
    }
    auto window = contentWindow();
    if (!window) return;
    gfx::Rect o = window->frame();
    gfx::Rect n = snappedResizeFrame(sprite->mouseDownDelta());
    setWindowFrame(n, false);
    // Brings the border strips to the new size at once, since the next drag step computes its
    // snapping from them.
    updateSprites();
    for (const auto& v : draggedWindows_->lockCreateArrayCopy()) {
        auto other = v->contentWindow();
        if (v.get() == this || !other || other == window) continue;
        gfx::Rect f = other->frame();
        ModularWindow::setFrameOfWindow(*other, f.offsetBy(0, n.y() - o.y()), true);
    }
    setExpandedSize(n.size);
    if (action == kKXSpriteMouseUp) setNeedsDisplay(true);
}

void MWCV::addWindowsSnappedToMyBottomToThisArray(ViewList& array) {
    if (deleted()) return;
    gfx::Rect b = snapRectForBottomSprite();
    for (const auto& v : _modWinContentViewArray()->lockCreateArrayCopy()) {
        if (v.get() == this || v->deleted()) continue;
        gfx::Rect i = v->snapRectForTopSprite().intersection(b);
        // The 3 high top strip has to lie wholly inside this window's bottom strip, so v's top
        // edge is 0 to 3 above this bottom edge; a snap leaves it at 3. A shared width of exactly
        // 3 is corner contact, such as a window stacked under a side neighbour, and is skipped.
        // The contains test stops a view from being entered twice.
        if (i.height() >= 3 && i.width() != 3 && !contains(array, v.get())) {
            array.push_back(v);
            v->addWindowsSnappedToMyBottomToThisArray(array);
        }
    }
}

void MWCV::addWindowsSnappedToMeToThisArray(ViewList& array, bool callRecursively) {
    if (deleted()) return;
    gfx::Rect l = snapRectForLeftSprite(), t = snapRectForTopSprite(), r = snapRectForRightSprite(),
              b = snapRectForBottomSprite();
    for (const auto& v : _modWinContentViewArray()->lockCreateArrayCopy()) {
        if (v.get() == this || v->deleted()) continue;
        gfx::Rect i1 = v->snapRectForLeftSprite().intersection(r), i2 = v->snapRectForTopSprite().intersection(b);
        gfx::Rect i3 = v->snapRectForRightSprite().intersection(l), i4 = v->snapRectForBottomSprite().intersection(t);
        // Attached means at least 3 points deep across the shared edge and any length along it, so
        // corner contact counts too, unlike in the bottom walk. Two side strips 6 wide reach that
        // depth when the window edges are at most 3 apart.
        bool snapped = (i1.width() >= 3 && i1.height() > 0) || (i2.height() >= 3 && i2.width() > 0) ||
                       (i3.width() >= 3 && i3.height() > 0) || (i4.height() >= 3 && i4.width() > 0);
        if (!snapped || contains(array, v.get())) continue;
        array.push_back(v);
        // The recursion ends because a view already in the array is not entered again. It can add
        // the view that began the walk, which the drag loop skips by comparing with this.
        if (callRecursively) v->addWindowsSnappedToMeToThisArray(array, true);
    }
}

// ---- layout matching

gfx::Rect MWCV::matchRectOfSnapshot(const Value& snap) {
    gfx::Rect r = windowgeom::rectFromString(snap["frm"].toString());
    // A collapsed window is compared by its expanded size, so it can match the same window saved
    // expanded.
    if (snap["clps"].toBool(false)) r.size = windowgeom::sizeFromString(snap["exSz"].toString());
    return r;
}

Ref<MWCV> MWCV::findViewMatchingSnapshot(const Value& snap, bool dragTabOnly) {
    if (!snap.isDictionary()) return nullptr;
    bool collapsed = snap["clps"].toBool(false);
    gfx::Size e = windowgeom::sizeFromString(snap["exSz"].toString());
    gfx::Rect frm = windowgeom::rectFromString(snap["frm"].toString());
    for (const auto& v : _modWinContentViewArray()->lockCreateArrayCopy()) {
        // The window must also be in the same collapsed state, and its frame must equal the
        // snapshot's exactly; the first fit in registry order is returned, or null.
        if (v->deleted() || (dragTabOnly && !v->isDragTabContentView()) || v->collapsedFlag() != collapsed) continue;
        if (collapsed && v->expandedSize() != e) continue;
        auto window = v->contentWindow();
        if (window && tlFrameOf(*window, v->screenFrame()) == frm) return v;
    }
    return nullptr;
}

void MWCV::applySnapshotToWindowMatchingSnap(const Value& apply, const Value& match, bool dragTabOnly) {
    if (apply.isNull() || match.isNull()) return;
    if (auto v = findViewMatchingSnapshot(match, dragTabOnly)) v->loadSnapshot(apply);
}

namespace {
// Keeps the entries whose flag is false.
template <typename T>
void keepUnpaired(std::vector<T>& list, const std::vector<bool>& paired) {
    std::vector<T> rest;
    for (size_t i = 0; i < list.size(); ++i)
        if (!paired[i]) rest.push_back(std::move(list[i]));
    list.swap(rest);
}

void loadPairs(const std::vector<std::pair<Ref<MWCV>, Value>>& pairs) {
    // Runs after a pass has chosen its pairs; a null snapshot still uses up its window but leaves
    // it where it is.
    for (const auto& [view, snap] : pairs)
        if (!snap.isNull()) view->loadSnapshot(snap);
}
}  // namespace

void MWCV::findFirstLevelMatches(std::vector<OpenSnapshot>& now, std::vector<Value>& later) {
    std::vector<bool> nowPaired(now.size()), laterPaired(later.size());
    std::vector<std::pair<Ref<MWCV>, Value>> pairs;
    // Pairs equal rects one to one: with two windows at the same rect and one such target, the
    // first window takes it and the second stays in the list for the later passes.
    for (size_t j = 0; j < later.size(); ++j) {
        gfx::Rect lr = matchRectOfSnapshot(later[j]);
        for (size_t i = 0; i < now.size(); ++i)
            if (!nowPaired[i] && matchRectOfSnapshot(now[i].snap) == lr) {
                nowPaired[i] = laterPaired[j] = true;
                pairs.emplace_back(now[i].view, later[j]);
                break;
            }
    }
    keepUnpaired(now, nowPaired);
    keepUnpaired(later, laterPaired);
    loadPairs(pairs);
}

// Zero for identical rects and more negative the worse the fit. A rect of 100 by 100 against one
// of the same size 50 to the right gives (5000 - 15000) * 0.1 = -1000; against its own lower half
// it gives (5000 - 10000) * 0.55 = -2750, so the shifted rect is the better match.
float MWCV::matchScore(const gfx::Rect& n, const gfx::Rect& l) {
    auto area = [](const gfx::Rect& r) { return r.width() * r.height(); };
    double an = area(n);
    // A current rect whose area is not positive and finite gets the lowest score, and can still be
    // paired when nothing better remains.
    if (!(an > 0) || !std::isfinite(an)) return -FLT_MAX;
    double overlap = area(n.intersection(l)) - area(n.unionWith(l));
    double f = n.size == l.size ? 0.1 : 0.1 + 0.9 * std::abs(area(l) - an) / an;
    double score = overlap * f;
    return std::isfinite(score) ? float(std::max(score, double(-FLT_MAX))) : -FLT_MAX;
}

void MWCV::findThirdLevelMatches(std::vector<OpenSnapshot>& now, std::vector<Value>& later) {
    struct Pair {
        float score;
        size_t n, l;
    };
    std::vector<Pair> scored;
    for (size_t i = 0; i < now.size(); ++i)
        for (size_t j = 0; j < later.size(); ++j)
            scored.push_back({matchScore(matchRectOfSnapshot(now[i].snap), matchRectOfSnapshot(later[j])), i, j});
    // Best scores first; equal scores keep the order of the open windows, then of the targets.
    // Taking pairs in this order and skipping used ones continues until one list is used up,
    // however poor the fit.
    std::stable_sort(scored.begin(), scored.end(), [](const Pair& a, const Pair& b) { return a.score > b.score; });
    std::vector<bool> nowPaired(now.size()), laterPaired(later.size());
    std::vector<std::pair<Ref<MWCV>, Value>> pairs;
    for (const Pair& p : scored) {
        if (nowPaired[p.n] || laterPaired[p.l]) continue;
        nowPaired[p.n] = laterPaired[p.l] = true;
        pairs.emplace_back(now[p.n].view, later[p.l]);
    }
    keepUnpaired(now, nowPaired);
    keepUnpaired(later, laterPaired);
    loadPairs(pairs);
}

// ---- window-level supplier

Ref<WinFormatSupplierView> WinFormatSupplierView::initWithFrame(const gfx::Rect& frame) {
    return makeObject<WinFormatSupplierView>(frame);
}

std::optional<TextAttribs> WinFormatSupplierView::textLabelAttribs() {
    // Reads the same entry as ModularWindowContentView::textLabelAttribs; the result is nullopt
    // when the set or the entry is missing.
    auto set = getRelevantColorDict();
    auto attribs = set ? set->textAttribsAt({"ModWindowColorLabelAttribs"}) : std::nullopt;
    if (!attribs) KXLog("\terr: returning nil fontAttribs! 4");
    return attribs;
}

std::optional<ui::Color> WinFormatSupplierView::bgColor() {
    auto set = getRelevantColorDict();
    return set ? set->colorAt({"ModWindowColorBG"}) : std::nullopt;
}

std::optional<TableAttribs> WinFormatSupplierView::tableAttribs() {
    auto set = getRelevantColorDict();
    return set ? set->tableAttribsAt({"tableAttribs"}) : std::nullopt;
}
