/*
 * Adds an inspect button, a close button and a flash effect to the modular window's content view,
 * and saves or restores the set of open drag-tab windows. generalInit makes the two sprites,
 * updateSprites places them in the title bar, and their actions reach the window through
 * contentWindow() and act on its selected panel. A flash is a countdown that drawRect and a
 * one-shot timer pass back and forth, sharing their state under flashRedrawLock_. Restoring pairs
 * the open windows with the target snapshots, then closes or creates whatever is left over.
 */
#include "app/foundation/windows/DragTabWindowContentView.h"

#include "app/foundation/containers/KXSafeString.h"
#include "app/foundation/ground/AppServices.h"
#include "app/foundation/windows/DragTabViewController.h"
#include "app/foundation/windows/DragTabWindow.h"
#include "app/foundation/windows/WindowGeometry.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Timer.h"
#include "platform/uitoolbox/KXSprite.h"
#include "platform/uitoolbox/KXSpriteManager.h"

Ref<DragTabWindowContentView> DragTabWindowContentView::initWithFrame(const gfx::Rect& frame) {
    return makeView<DragTabWindowContentView>(frame);
}

void DragTabWindowContentView::generalInit() {
    ModularWindowContentView::generalInit();
    auto manager = spriteManager();
    auto make = [&](auto draw, auto action) {
        Ref<KXSprite> sprite = manager->makeNewSpriteAtTopForRect(gfx::Rect(1, 1, 1, 1));
        sprite->setDelegate(selfRef<Object>());
        sprite->setDrawCallback(draw);
        sprite->setActionCallback(action);
        return sprite;
    };
    // spriteLock_ is not recursive, so nothing run under it may call inspectSprite() or
    // closeWindowSprite(), which take it too.
    std::lock_guard guard(spriteLock_);
    closeWindowSprite_ =
        make(&DragTabWindowContentView::drawCloseWindowSprite, &DragTabWindowContentView::closeWindowSpriteAction);
    inspectSprite_ = make(&DragTabWindowContentView::drawInspectSprite, &DragTabWindowContentView::inspectSpriteAction);
    inspectSprite_->setHidden(true);
    flashRedrawCount_ = 0;
}

void DragTabWindowContentView::prepareToBeDeleted() {
    if (deleted()) return;
    ModularWindowContentView::prepareToBeDeleted();
    std::lock_guard guard(flashRedrawLock_);
    if (flashRedrawTimer_) flashRedrawTimer_->invalidate();
    flashRedrawTimer_.reset();
}

Ref<KXSprite> DragTabWindowContentView::inspectSprite() const {
    std::lock_guard guard(spriteLock_);
    return inspectSprite_;
}

Ref<KXSprite> DragTabWindowContentView::closeWindowSprite() const {
    std::lock_guard guard(spriteLock_);
    return closeWindowSprite_;
}

void DragTabWindowContentView::updateSprites() {
    ModularWindowContentView::updateSprites();
    auto title = titleBarSprite(), right = rightBorderSprite();
    if (!title || !right) return;
    gfx::Rect t = title->rect(), r = right->rect();
    // For a title bar 16 high and a right border starting at x 197, s is 14 and the close box
    // starts at 197 - 14 - 8 = 175. The X is inset 2 points in that box; its path holds absolute
    // coordinates, so it has to be rebuilt with each layout.
    double s = t.height() - 2;
    gfx::Rect close(r.x() - s - 8, t.y() + 1, s, s);
    if (auto sprite = closeWindowSprite()) sprite->setRect(close);
    gfx::Path x;
    x.moveTo({close.x() + 2, close.y() + 2});
    x.lineTo({close.x() + s - 2, close.y() + s - 2});
    x.moveTo({close.x() + s - 2, close.y() + 2});
    x.lineTo({close.x() + 2, close.y() + s - 2});
    closeWindowPath_ = x;
    if (auto sprite = inspectSprite()) sprite->setRect(gfx::Rect(11, t.y() + 1, t.height() - 4, t.height() - 4));
}

void DragTabWindowContentView::drawTitleBarSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx) return;
    gfx::Rect t = sprite->rect();
    if (auto bar = titleBarColor()) {
        ctx->setFillColor(*bar);
        ctx->fillRect(t);
    }
    // Starts at 29, past the inspect button, which begins at 11 and is the bar height less 4 wide:
    // 11 to 23 in a bar 16 high.
    titleBarText()->drawAtPoint(gfx::Point{t.x() + 29, t.y()}, *ctx);
}

void DragTabWindowContentView::drawInspectSprite(const Ref<KXSprite>& sprite) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    if (deleted() || !ctx || sprite->hidden()) return;
    auto set = getRelevantColorDict();
    auto color = set ? set->colorAt({"ModWindowColorTitleAttribs", "NSColor"}) : std::nullopt;
    if (!color) return;
    // A magnifying glass in the title text colour: a ring and a handle.
    gfx::Rect r = sprite->rect();
    // In a 12 point box d is 8.4: the ring's box starts 3.6 in from the left and bottom, and the
    // handle runs from 1 to 12 - 7.14 = 4.86, where it meets the ring.
    double d = r.width() * 0.7;
    ctx->saveGState();
    ctx->setStrokeColor(*color);
    ctx->setLineWidth(1.5);
    ctx->strokeEllipse(gfx::Rect(r.x() + r.width() - d, r.y() + r.height() - d, d - 0.75, d - 0.75));
    ctx->setLineWidth(2);
    ctx->strokeLine({r.x() + 1, r.y() + 1}, {r.x() + r.width() - d * 0.85, r.y() + r.height() - d * 0.85});
    ctx->restoreGState();
}

void DragTabWindowContentView::drawCloseWindowSprite(const Ref<KXSprite>&) {
    gfx::Context* ctx = KXSpriteManager::currentContext();
    // Makes the same window lock test as closeWindowSpriteAction, so no X shows while a click
    // would be ignored. The path is empty until the first updateSprites.
    if (deleted() || !ctx || appservices::windowLock() || closeWindowPath_.isEmpty()) return;
    auto set = getRelevantColorDict();
    auto color = set ? set->colorAt({"ModWindowColorTitleAttribs", "NSColor"}) : std::nullopt;
    if (!color) return;
    ctx->saveGState();
    ctx->setStrokeColor(*color);
    ctx->setLineWidth(2);
    ctx->stroke(closeWindowPath_);
    ctx->restoreGState();
}

void DragTabWindowContentView::drawRect(const gfx::Rect& dirty, gfx::Context& ctx) {
    ModularWindowContentView::drawRect(dirty, ctx);
    // A flash advances only when the whole view is redrawn. From 3 the counts drawn are 3
    // lightened, 2 plain, 1 lightened and 0 plain; storing each lower count schedules the timer
    // for the next redraw. At 0 the same value is stored again, setFlashRedrawCount returns early
    // and the cycle ends with the view drawn normally.
    if (deleted() || !dirty.containsRect(bounds())) return;
    int count = flashRedrawCount();
    if (count == 1 || count == 3) {
        ctx.saveGState();
        ctx.setFillColor(ui::Color::white(1, 0.5));
        ctx.fillRect(bounds());
        ctx.restoreGState();
    }
    setFlashRedrawCount(count > 0 ? count - 1 : count);
}

void DragTabWindowContentView::inspectSpriteAction(const Ref<KXSprite>& sprite) {
    if (deleted() || sprite->hidden() || sprite->lastActionType() != kKXSpriteMouseDown) return;
    if (auto window = std::dynamic_pointer_cast<DragTabWindow>(contentWindow())) window->inspectSelectedController();
}

void DragTabWindowContentView::closeWindowSpriteAction(const Ref<KXSprite>& sprite) {
    if (appservices::windowLock() || sprite->lastActionType() != kKXSpriteMouseDown) return;
    auto window = std::dynamic_pointer_cast<DragTabWindow>(contentWindow());
    auto panel = window ? window->selectedController() : nullptr;
    if (!panel) return;
    // The panel reference taken above keeps the panel alive after the window lets go of it, so the
    // callback can still be posted.
    window->removeController(panel);
    panel->postCloseWindowCallback();
}

// ---- flashing

void DragTabWindowContentView::setNeedsFlashRedraw() {
    if (!deleted()) setFlashRedrawCount(3);
}

int DragTabWindowContentView::flashRedrawCount() const {
    std::lock_guard guard(flashRedrawLock_);
    return flashRedrawCount_;
}

void DragTabWindowContentView::setFlashRedrawCount(int count) {
    if (deleted()) return;
    std::lock_guard guard(flashRedrawLock_);
    if (count == flashRedrawCount_) return;
    flashRedrawCount_ = count;
    // At most one timer is pending: a new count replaces it. The timer holds the view weakly and
    // runs on the main run loop, so a flash can be started from another thread and does not keep
    // the view alive.
    if (flashRedrawTimer_) flashRedrawTimer_->invalidate();
    flashRedrawTimer_ = Timer::scheduledTimer(
        0.1, false, weakSelf<DragTabWindowContentView>(),
        [](DragTabWindowContentView& view) { view.redrawTimerMethod(); }, RunLoop::main());
}

void DragTabWindowContentView::redrawTimerMethod() {
    if (deleted()) return;
    {
        // The lock is released before setNeedsDisplay, since drawRect takes it again through
        // flashRedrawCount.
        std::lock_guard guard(flashRedrawLock_);
        if (flashRedrawTimer_) flashRedrawTimer_->invalidate();
        flashRedrawTimer_.reset();
    }
    setNeedsDisplay(true);
}

// ---- window sets

std::vector<ModularWindowContentView::OpenSnapshot> DragTabWindowContentView::openWindowSnapshots() {
    std::vector<OpenSnapshot> open;
    for (const auto& view : _modWinContentViewArray()->lockCreateArrayCopy()) {
        if (view->deleted() || !view->isDragTabContentView()) continue;
        Value snap = view->createSnapshot();
        if (snap.isDictionary()) open.push_back({view, snap});
    }
    return open;
}

std::vector<Value> DragTabWindowContentView::createAllWindowSnapArray() {
    std::vector<Value> snaps;
    for (auto& entry : openWindowSnapshots()) snaps.push_back(std::move(entry.snap));
    return snaps;
}

void DragTabWindowContentView::loadAllWindowSnapArray(const std::vector<Value>& target) {
    std::vector<OpenSnapshot> now = openWindowSnapshots();
    std::vector<Value> later = target;
    // The first pass takes exact matches out of both lists and the third pairs by closeness until
    // a list runs out, so at most one list still has entries: three open windows against two
    // targets leave one window to close and none to create.
    if (!now.empty() && !later.empty()) findFirstLevelMatches(now, later);
    if (!now.empty() && !later.empty()) findSecondLevelMatches(now, later);
    if (!now.empty() && !later.empty()) findThirdLevelMatches(now, later);
    for (const OpenSnapshot& open : now) {
        if (auto window = std::dynamic_pointer_cast<DragTabWindow>(open.view->contentWindow()))
            window->removeAllControllersAndClose();
        else
            KXLog("\t\terr: couldn't find matching window! %s", "+[DragTabWindowContentView loadAllWindowSnapArray:]");
    }
    for (const Value& snap : later) {
        if (!snap.isDictionary() || !snap.has("frm")) continue;
        gfx::Rect r = windowgeom::rectFromString(snap["frm"].toString());
        // Written as a negated test so that a NaN size is refused along with sizes under 1.
        if (!(r.width() >= 1 && r.height() >= 1)) continue;
        if (auto window = DragTabWindow::createWithSnapshot(snap)) window->orderFront();
    }
}
