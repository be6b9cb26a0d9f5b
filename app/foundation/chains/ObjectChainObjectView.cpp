/*
 * Draws one chain element's pane and handles its mouse, key and drag input. Three sprites take the
 * mouse: their callbacks collapse, drag or resize the view, and updateSprites derives their rects
 * and triangle paths again from the bounds before the next drawing. Colours are looked up while
 * drawing through getRelevantColorDict, whereas the two title strings keep a copy of their font
 * attributes that a redraw notification refreshes. Collapsing and resizing also pass the new size
 * on to the chain view. A drop finds its element through the dragging source, not through the
 * pasteboard's contents.
 */
#include "app/foundation/chains/ObjectChainObjectView.h"

#include <cmath>
#include <cstdio>

#include "app/foundation/chains/ObjectChain.h"
#include "app/foundation/chains/ObjectChainManager.h"
#include "app/foundation/chains/ObjectChainObject.h"
#include "app/foundation/chains/ObjectChainView.h"
#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/ground/KeyedArchiveCoding.h"
#include "platform/basics/ObjectHolder.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

namespace {
using keyedarchive::colorValue;

Value grey(double g) { return colorValue(ui::Color::white(g)); }

// Only the first offset counts from origin; the second and third each count from the corner
// before. The offsets {2.006, 1.389}, {0, 9.222}, {7.988, -4.611} therefore give corners at
// (2.006, 1.389), (2.006, 10.611) and (9.994, 6) from the origin, a triangle pointing right.
gfx::Path triangle(gfx::Point origin, gfx::Point first, gfx::Point second, gfx::Point third) {
    gfx::Path p;
    gfx::Point a{origin.x + first.x, origin.y + first.y};
    gfx::Point b{a.x + second.x, a.y + second.y};
    gfx::Point c{b.x + third.x, b.y + third.y};
    p.moveTo(a);
    p.lineTo(b);
    p.lineTo(c);
    p.closePath();
    return p;
}

// False as well for a view without a window or a window without a first responder, so keys are
// then still passed on to the application.
bool firstResponderIsTable(const ui::View* view) {
    ui::Window* w = view->window();
    return w && dynamic_cast<ui::TableView*>(w->firstResponder());
}
}  // namespace

// The keys are the names looked up by the drawing code and the format supplier methods, so both
// sides must change together. The drawing methods leave out a part for which no colour is found.
Value ObjectChainObjectView::defaultObjectChainColors() {
    const std::string font = "Bitstream Vera Sans";
    Value table = Value::dictionary({{"fill", grey(0.600824)},
                                     {"frame", colorValue(ui::Color::blackColor())},
                                     {"selection", colorValue(ui::Color::deviceRGB(0.956481, 0.705699, 0.173892))},
                                     {"textAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)}});
    return Value::dictionary({{"titleBar", grey(0.450004)},
                              {"fill", grey(0.550011)},
                              {"expand", grey(0.299992)},
                              {"resize", grey(0.299992)},
                              {"titleBarFontAttribs", colorfamily::textAttribs(ui::Color::blackColor(), font, 10)},
                              {"textLabelAttribs", colorfamily::textAttribs(ui::Color::white(0.302419), font, 10)},
                              {"tableAttribs", table}});
}

namespace {
struct ChainFamily {
    Ref<ColorDict> dict;
    Ref<ThemeColorManager> manager;
};

// The family is built once, on first use, and the language makes that initialisation safe across
// threads. The dictionary comes first because the manager is created with it, and both then serve
// every caller in the process.
ChainFamily& chainFamily() {
    static ChainFamily family = [] {
        ChainFamily f;
        f.dict = colorfamily::makeFamilyDict(ObjectChainObjectView::defaultObjectChainColors(), "objectChainColorDict");
        f.manager = ThemeColorManager::initWithLayout(
            ThemeColorManager::elementFamilyLayout("ObjectChainColorManager", kRedrawObjectChainsNotification, false),
            f.dict);
        return f;
    }();
    return family;
}
}  // namespace

Ref<ColorDict> ObjectChainObjectView::_objectChainColorDict() { return chainFamily().dict; }
Ref<ThemeColorManager> ObjectChainObjectView::_objectChainColorManager() { return chainFamily().manager; }
Ref<ColorDict> ObjectChainObjectView::getRelevantColorDict() { return _objectChainColorDict(); }

// Both sizes start as the given frame's size, so minSize and expandedSize can be used even if
// awakeFromNib has not run.
ObjectChainObjectView::ObjectChainObjectView(const gfx::Rect& frame)
    : KXSpriteView(frame), minSize_(frame.size), expandedSize_(frame.size) {}

Ref<ObjectChainObjectView> ObjectChainObjectView::initWithFrame(const gfx::Rect& frame) {
    return makeView<ObjectChainObjectView>(frame);
}

// The observer holds the view weakly, so a registration does not keep it alive, and the reference
// is locked only when the redraw runs. A view that has gone by then is skipped.
void ObjectChainObjectView::observe(const std::string& name) {
    WeakRef<ObjectChainObjectView> weak = weakSelf<ObjectChainObjectView>();
    auto token = NotificationCenter::defaultCenter().addObserver(name, nullptr, [weak](const Notification&) {
        // Redraws are view work: from another thread they go to the main queue.
        dispatch::asyncMainOrNow([weak] {
            if (auto self = weak.lock()) self->redrawNotification();
        });
    });
    std::lock_guard guard(observerLock_);
    observers_.push_back(token);
}

void ObjectChainObjectView::stopObserving() {
    std::vector<NotificationToken> tokens;
    {
        // The list is emptied under the lock and the tokens are removed after it is released, so
        // observerLock_ is not held during calls into the notification centre. A repeated call
        // finds an empty list and does nothing.
        std::lock_guard guard(observerLock_);
        tokens.swap(observers_);
    }
    for (auto& token : tokens) NotificationCenter::defaultCenter().removeObserver(token);
}

// The title strings must exist before applyTitleBarFonts at the end, which returns without effect
// while objectNameString_ is null.
void ObjectChainObjectView::generalInit() {
    KXSpriteView::generalInit();
    objectNameString_ = KXSafeString::initWithString("");
    rightJustifiedString_ = KXSafeString::initWithString("");
    barHeight_ = 15;
    auto manager = spriteManager();
    auto make = [&](auto draw, auto action) {
        // Each sprite goes in below those made earlier. The toggle lies inside the title bar's
        // rect, so it has to be made first to stay above the bar in drawing and for clicks. The 1
        // × 1 rect is a placeholder until updateSprites sets the real one.
        Ref<KXSprite> sprite = manager->makeNewSpriteAtBottomForRect(gfx::Rect(1, 1, 1, 1));
        sprite->setDelegate(selfRef<Object>());
        sprite->setDrawCallback(draw);
        sprite->setActionCallback(action);
        return sprite;
    };
    expandToggleSprite_ =
        make(&ObjectChainObjectView::drawExpandToggleSprite, &ObjectChainObjectView::expandToggleSpriteAction);
    titleBarSprite_ = make(&ObjectChainObjectView::drawTitleBarSprite, &ObjectChainObjectView::titleBarSpriteAction);
    resizeHandleSprite_ =
        make(&ObjectChainObjectView::drawResizeHandleSprite, &ObjectChainObjectView::resizeSpriteAction);
    observe(kRedrawObjectChainsNotification);
    applyTitleBarFonts();
}

// The size laid out in the interface becomes the lower limit for resizing as well as the size to
// expand to. Without a connected element the name string keeps its text.
void ObjectChainObjectView::awakeFromNib() {
    setMinSize(bounds().size);
    setExpandedSize(bounds().size);
    if (auto element = object()) objectNameString_->setString(element->name());
    rightJustifiedString_->setString("");
    applyTitleBarFonts();
}

// Observation ends before the view leaves its superview. Changing the view tree belongs to the
// main thread, so a call from another thread queues the removal, which may happen after this
// method has returned. The holder captured by the block carries the view until then.
void ObjectChainObjectView::prepareToBeDeleted() {
    if (deleted()) return;
    expandToggleSprite_.reset();
    titleBarSprite_.reset();
    resizeHandleSprite_.reset();
    stopObserving();
    if (dispatch::isMainThread()) {
        removeFromSuperview();
    } else if (auto self = weak_from_this().lock()) {
        // (A view that is being freed has no superview left to leave.)
        auto holder = ObjectHolder::initWithHoldRObject(self);
        self.reset();
        dispatch::async(dispatch::main(), [holder] {
            if (auto view = holder->objectAs<ui::View>()) view->removeFromSuperview();
        });
    }
    KXSpriteView::prepareToBeDeleted();
}

std::string ObjectChainObjectView::description() const {
    auto element = object();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<ObjChObjView: " + (element ? element->name() : std::string("(null)")) + ", " + address + ">";
}

// If the dictionary has no title font entry, the strings keep the attributes they had.
void ObjectChainObjectView::applyTitleBarFonts() {
    auto dict = getRelevantColorDict();
    auto attribs = dict ? dict->textAttribsAt({"titleBarFontAttribs"}) : std::nullopt;
    if (!attribs || !objectNameString_) return;
    objectNameString_->setFontAttributes(*attribs);
    rightJustifiedString_->setFontAttributes(*attribs);
}

// ---- format supplier

std::optional<TextAttribs> ObjectChainObjectView::textLabelAttribs() {
    auto dict = getRelevantColorDict();
    return dict ? dict->textAttribsAt({"textLabelAttribs"}) : std::nullopt;
}

std::optional<ui::Color> ObjectChainObjectView::bgColor() {
    auto dict = getRelevantColorDict();
    return dict ? dict->colorAt({"fill"}) : std::nullopt;
}

// Controls lying on the title bar get the bar's colour as background and the others the body's.
// The point is compared with the sprite's rect, so it must be in this view's coordinates.
std::optional<ui::Color> ObjectChainObjectView::bgColorAtPoint(gfx::Point point) {
    auto sprite = titleBarSprite();
    if (sprite && sprite->rect().containsPoint(point)) {
        auto dict = getRelevantColorDict();
        return dict ? dict->colorAt({"titleBar"}) : std::nullopt;
    }
    return bgColor();
}

std::optional<TableAttribs> ObjectChainObjectView::tableAttribs() {
    auto dict = getRelevantColorDict();
    return dict ? dict->tableAttribsAt({"tableAttribs"}) : std::nullopt;
}

// ---- events

bool ObjectChainObjectView::becomeFirstResponder() {
    bool accepted = KXSpriteView::becomeFirstResponder();
    if (!accepted) KXLog("\terr: canceled becomeFirstResponder in %s", "-[ObjectChainObjectView becomeFirstResponder]");
    return accepted;
}

void ObjectChainObjectView::viewDidMoveToSuperview() { views::formatSupplierMayHaveChanged(this); }

void ObjectChainObjectView::mouseDown(const ui::Event& e) {
    if (deleted()) return;
    KXSpriteView::mouseDown(e);
    // Checked again because the base call can run sprite actions, which may leave the view
    // deleted. A press taken by a sprite does not clear the inspection, nor does a press inside an
    // inspector's own pane; a view with no element counts as an ordinary one.
    if (deleted() || spriteManager()->spriteInUse()) return;
    if (auto element = object(); !element || !element->isInspector()) appservices::uninspectLowLevelUIItems();
}

void ObjectChainObjectView::keyDown(const ui::Event& e) {
    if (!firstResponderIsTable(this)) appservices::keyPressed(e);
}

void ObjectChainObjectView::keyUp(const ui::Event& e) {
    if (!firstResponderIsTable(this)) appservices::keyPressed(e);
}

// ---- geometry and drawing

void ObjectChainObjectView::setFrame(const gfx::Rect& frame) {
    KXSpriteView::setFrame(frame);
    // Sprite rects and triangle paths are computed from the bounds, so they are stale after any
    // frame change.
    setSpritesNeedUpdate(true);
}

// Everything is placed from the top edge of the bounds, including their origin. With a height of
// 100 and a bar of 15, the title bar covers y 85 to 100; collapsed, the bounds start at 85 with
// height 15, so the bar keeps the same coordinates.
void ObjectChainObjectView::updateSprites() {
    gfx::Rect b = bounds();
    double top = b.y() + b.height();
    auto toggle = expandToggleSprite(), bar = titleBarSprite(), resize = resizeHandleSprite();
    if (toggle) toggle->setRect(gfx::Rect(1, top - 14, 13, 13));
    if (bar) bar->setRect(gfx::Rect(0, top - barHeight_, b.width(), barHeight_));
    // While collapsed the handle is parked in a one-point rect at (-1, -1), away from the title
    // bar, so that it can't be grabbed there.
    if (resize) resize->setRect(collapsedFlag_ ? gfx::Rect(-1, -1, 1, 1) : gfx::Rect(b.width() - 12, 0, 12, 12));
    gfx::Point toggleOrigin = toggle ? toggle->rect().origin : gfx::Point{};
    gfx::Point resizeOrigin = resize ? resize->rect().origin : gfx::Point{};
    // The paths hold absolute coordinates, so they are rebuilt after the rects are set. The
    // collapsed triangle points right and the expanded one has its tip at the lowest y.
    collapsedPath_ = triangle(toggleOrigin, {2.006, 1.389}, {0, 9.222}, {7.988, -4.611});
    expandedPath_ = triangle(toggleOrigin, {6.0, 2.006}, {-4.611, 7.987}, {9.222, 0});
    resizePath_ = triangle(resizeOrigin, {0.915, 4.563}, {6.522, 6.522}, {2.387, -8.908});
    KXSpriteView::updateSprites();
}

// Sprites are brought up to date first because their rects and paths are about to be drawn. The
// order then goes from back to front: body, sprites, subviews, and last the red drop marker, so
// that no control covers it. The marker is 3 points high, for bounds from 0 to 100 at y 97 for a
// top drop and y 0 for a bottom one.
void ObjectChainObjectView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    if (deleted()) return;
    updateSpritesIfNeeded();
    gfx::Rect b = bounds();
    auto dict = getRelevantColorDict();
    if (auto fill = dict ? dict->colorAt({"fill"}) : std::nullopt) {
        ctx.setFillColor(*fill);
        ctx.fillRect(b);
    }
    spriteManager()->drawRect(dirty, &ctx);
    drawKXSubviews(ctx);
    if (processingDrop_) {
        ctx.setFillColor(ui::Color::redColor());
        ctx.fillRect(dragTopFlag_ ? gfx::Rect(b.x(), b.y() + b.height() - 3, b.width(), 3)
                                  : gfx::Rect(b.x(), b.y(), b.width(), 3));
    }
}

void ObjectChainObjectView::drawTitleBarSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    gfx::Rect r = sprite->rect();
    auto dict = getRelevantColorDict();
    if (auto fill = dict ? dict->colorAt({"titleBar"}) : std::nullopt) {
        ctx->setFillColor(*fill);
        ctx->fillRect(r);
    }
    // Starting 18 points in leaves room for the toggle, which ends at x 14.
    objectNameString_->drawAtPoint(gfx::Point{r.x() + 18, r.y() + r.height() - 14}, *ctx);
    std::string right = rightJustifiedString_->string();
    if (right.empty()) return;
    gfx::Size name = objectNameString_->textSize();
    // The right string gets what is left between 10 points after the name and 3 points before the
    // bar's end. In a bar 200 wide at x 0, a name 60 wide leaves x 88 to 197, or 109 points; a
    // name 170 wide leaves -1, and the string is not drawn.
    double x = r.x() + 18 + name.width + 10;
    gfx::Rect box(x, r.y() + r.height() - 14, r.x() + r.width() - 3 - x, name.height);
    if (box.width() <= 0) return;
    TextAttribs attribs = rightJustifiedString_->fontAttribs();
    // The clip, font and colour set for this string are undone by the matching restore, so they
    // don't affect sprites drawn later in the same context.
    ctx->saveGState();
    ctx->clipToRect(box);
    if (attribs.font) ctx->setFont(*attribs.font);
    ctx->setFillColor(attribs.color.value_or(ui::Color::blackColor()));
    ctx->drawTextInRect(right, box, gfx::TextAlignment::Right);
    ctx->restoreGState();
}

void ObjectChainObjectView::drawExpandToggleSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || sprite->hidden()) return;
    auto dict = getRelevantColorDict();
    auto color = dict ? dict->colorAt({"expand"}) : std::nullopt;
    if (!color) return;
    ctx->setFillColor(*color);
    ctx->fill(collapsedFlag_ ? collapsedPath_ : expandedPath_);
}

void ObjectChainObjectView::drawResizeHandleSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    auto dict = getRelevantColorDict();
    auto color = dict ? dict->colorAt({"resize"}) : std::nullopt;
    if (!color) return;
    ctx->setFillColor(*color);
    ctx->fill(resizePath_);
}

// The title strings hold copies of the attributes, so they are read again here before the
// redisplay. The controls inside are told separately, as they take their colours from this view.
void ObjectChainObjectView::redrawNotification() {
    if (deleted()) return;
    applyTitleBarFonts();
    views::formatSupplierMayHaveChanged(this);
    setNeedsDisplay(true);
}

void ObjectChainObjectView::showElementName() {
    auto element = object();
    if (deleted() || !element || element->name() == objectNameString_->string()) return;
    objectNameString_->setString(element->name());
    setNeedsDisplay(true);
}

// Nil is kept as an empty string, for which drawTitleBarSprite draws nothing.
void ObjectChainObjectView::setRightJustifiedStringTitle(const std::optional<std::string>& title) {
    if (deleted()) return;
    if (title && *title == rightJustifiedString_->string()) return;
    rightJustifiedString_->setString(title.value_or(""));
    setNeedsDisplay(true);
}

// ---- collapse, resize

namespace {
// Changes only the height, to what the chain now needs. An element without a chain, or a chain
// without a view, is left alone.
void resizeChainViewOf(const Ref<ObjectChainObject>& element) {
    auto chain = element ? element->chain() : nullptr;
    auto chainView = chain ? chain->chainView() : nullptr;
    if (chainView) chainView->setFrameSize(gfx::Size(chainView->frame().size.width, chain->calculateChainHeight()));
}
}  // namespace

void ObjectChainObjectView::setCollapsedFlag(bool flag) {
    // Needed for more than speed: collapsing a second time would save the bar's height as the
    // expanded size and lose the real one.
    if (flag == collapsedFlag_) return;
    gfx::Rect f = frame(), b = bounds();
    if (flag) {
        collapsedFlag_ = true;
        // The full size is saved before the frame shrinks, and autoresizing is switched off so
        // that the subviews are not squeezed to the bar's height.
        setExpandedSize(b.size);
        setAutoresizesSubviews(false);
        // The top edge stays put: a frame at y 40 with height 100 becomes y 125 with height 15,
        // and both end at 140. Moving the bounds origin to 85 then shows the top strip of the
        // unchanged content.
        setFrame(gfx::Rect(f.x(), f.y() + f.height() - barHeight_, f.width(), barHeight_));
        setBoundsOrigin(gfx::Point{b.x(), b.height() - barHeight_});
    } else {
        collapsedFlag_ = false;
        gfx::Size expanded = expandedSize();
        // Expanding takes two steps. The saved size comes back with autoresizing off, since the
        // subviews are still laid out for it. Autoresizing is then switched on for the change to
        // the chain view's present width, so a pane saved at 280 in a chain now 320 wide hands its
        // subviews just the 40 extra points.
        setAutoresizesSubviews(false);
        setFrame(gfx::Rect(frame().origin, expanded));
        setAutoresizesSubviews(true);
        double width = superview() ? superview()->frame().size.width : expanded.width;
        setFrame(gfx::Rect(frame().origin, gfx::Size(width, expanded.height)));
        setBoundsOrigin(gfx::Point{0, 0});
    }
    // The bounds origin has moved since setFrame marked the sprites, and their rects depend on it.
    setSpritesNeedUpdate(true);
    auto element = object();
    resizeChainViewOf(element);
    if (element) element->viewCollapseFlagChanged();
}

void ObjectChainObjectView::expandToggleSpriteAction(const Ref<KXSprite>& sprite) {
    if (sprite->lastActionType() != kKXSpriteMouseDown || sprite->hidden()) return;
    setCollapsedFlag(!collapsedFlag_);
    // Cleared after the element has been told of the change, so a collapse or expansion by the
    // user always ends up marked as not automatic.
    autoCollapsed_ = false;
}

// The top edge stays fixed while the bottom follows the pointer. With y 50, height 100 and a delta
// of -20 the height becomes 120 and y 30, so the top remains at 150. Clamping the height before
// computing y keeps this true at the minimum size.
void ObjectChainObjectView::resizeSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted()) return;
    gfx::Point d = sprite->mouseDownDelta();
    gfx::Rect f = frame();
    gfx::Size min = minSize();
    double width = std::max(f.width() + d.x, min.width);
    double height = std::max(f.height() - d.y, min.height);
    double y = f.y() + f.height() - height;
    auto element = object();
    auto chain = element ? element->chain() : nullptr;
    // The width may not fall below the widest minimum among all the chain's elements, because the
    // chain view is given the same width below.
    if (chain) width = std::max(width, double(ObjectChainView::calculateMinChainWidth(*chain)));
    setFrame(gfx::Rect(f.x(), y, width, height));
    updateSpritesIfNeeded();
    setExpandedSize(gfx::Size(width, height));
    if (ui::View* chainView = superview()) chainView->setFrameSize(gfx::Size(width, chainView->frame().size.height));
    if (element) element->_userResizedObjectView();
}

// ---- dragging

void ObjectChainObjectView::titleBarSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted()) return;
    int action = sprite->lastActionType();
    if (action == kKXSpriteMouseDown) {
        startedDrag_ = false;
    } else if (action == kKXSpriteMouseDragged && !startedDrag_ && dragDistanceReached(sprite->mouseDownDelta())) {
        startedDrag_ = true;
        startDrag();
    }
}

// Empty while the element is not in a chain with a manager, which makes startDrag give up.
std::vector<std::string> ObjectChainObjectView::writableTypes() const {
    auto element = object();
    auto chain = element ? element->chain() : nullptr;
    auto manager = chain ? chain->chainManager() : nullptr;
    if (!manager) return {};
    return {manager->chainType()};
}

unsigned ObjectChainObjectView::sourceOperationMask(bool local) const {
    if (!local) return ui::kDragOperationNone;
    // These are the modifiers held at the mouse press, so pressing the key later in the drag does
    // not change the operation.
    bool option = mouseDownModifierFlags() & ui::kAlternateKeyMask;
    return (forceCopyOnDrag_ || option) ? ui::kDragOperationCopy : ui::kDragOperationMove;
}

void ObjectChainObjectView::startDrag() {
    auto types = writableTypes();
    if (types.empty()) return;
    auto pasteboard = ui::Pasteboard::pasteboardWithName(ui::kPasteboardNameDrag);
    if (!pasteboard) {
        KXLog("\t\terr: dragging pb nil in %s", "-[ObjectChainObjectView titleBarSpriteAction:]");
        return;
    }
    pasteboard->clearContents();
    // Empty data is enough: the type announces what is dragged, and concludeDragOperation gets the
    // element from the source view.
    pasteboard->setData(Value::Data{}, types.front());
    Ref<ui::Image> image = grab();
    if (!image) KXLog("\t\terr: couldn't make drag image, %s", "-[ObjectChainObjectView titleBarSpriteAction:]");
    // Dropping can move this view to another chain during the call below, so a strong reference is
    // held until the drag returns. A missing image is only logged and the drag still goes ahead.
    auto keepAlive = selfRef<ObjectChainObjectView>();
    dragPasteboard(pasteboard, image, sourceOperationMask(true));
}

// Also runs for every draggingUpdated, so the marker follows the pointer between the halves. The
// bounds origin is part of the comparison because it is not 0 while collapsed: bounds from 85 to
// 100 split at 92.5. A point exactly on the middle counts as the bottom half.
unsigned ObjectChainObjectView::draggingEntered(const ui::DraggingInfo& info) {
    if (!allowDrop_ || deleted()) return ui::kDragOperationNone;
    gfx::Point p = convertPointFromView(info.locationInWindow, nullptr);
    gfx::Rect b = bounds();
    dragTopFlag_ = p.y > b.y() + b.height() * 0.5;
    processingDrop_ = true;
    setNeedsDisplay(true);
    return ui::kDragOperationMove;
}

void ObjectChainObjectView::draggingExited() {
    processingDrop_ = false;
    setNeedsDisplay(true);
}

void ObjectChainObjectView::draggingSessionEnded(unsigned) {}

void ObjectChainObjectView::concludeDragOperation(const ui::DraggingInfo& info) {
    // The marker is cleared before any early return, so it disappears even when nothing is moved.
    processingDrop_ = false;
    setNeedsDisplay(true);
    // Only element views of this process say which element is dropped.
    auto* source = info.isLocal ? dynamic_cast<ObjectChainObjectView*>(info.source) : nullptr;
    auto dropped = source ? source->object() : nullptr;
    auto target = object();
    auto chain = target ? target->chain() : nullptr;
    // Nothing moves if the source is not an element view, the element is dropped on itself, or the
    // two chains differ in type. Otherwise dragTopFlag_, left by the last dragging update, chooses
    // the side of the target.
    if (!dropped || !chain || dropped == target || source->writableTypes() != writableTypes()) return;
    if (dragTopFlag_)
        chain->moveObjectToBeforeObject(dropped, target);
    else
        chain->moveObjectToAfterObject(dropped, target);
}
