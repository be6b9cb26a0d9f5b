/*
 * Holds what a view needs to host sprites and nested views: the sprite manager, the subview list,
 * colours and the state of the current mouse gesture. Layout is lazy: a flag marks it as needed,
 * and updateSpritesIfNeeded runs it under layoutLock_. A press is offered to sprites first and
 * then to hosted views, and its taker is remembered so that routeMouseEvent sends the rest of the
 * gesture there. propertyLock_ guards the shared fields, and calls into managers and views are
 * mostly made after it is released.
 */
#include "platform/uitoolbox/KXSpriteHost.h"

#include <algorithm>
#include <utility>

#include "platform/uitoolbox/KXSpriteManager.h"
#include "platform/uitoolbox/KXView.h"

KXSpriteHost::KXSpriteHost() : spriteManager_(KXSpriteManager::make()) {}

KXSpriteHost::~KXSpriteHost() = default;

Ref<KXSpriteManager> KXSpriteHost::spriteManager() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return spriteManager_;
}

void KXSpriteHost::setSpriteManager(const Ref<KXSpriteManager>& manager) {
    Ref<KXSpriteManager> old;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        old = std::exchange(spriteManager_, manager);
    }
    // Done outside the lock, and skipped when the same manager is set again, which would otherwise
    // be torn down while still in use.
    if (old && old != manager) old->prepareToBeDeleted();
}

void KXSpriteHost::setSpritesNeedUpdate(bool flag) {
    // Stored before the hook runs, so a layout started from the hook already finds the request.
    spritesNeedUpdate_.store(flag, std::memory_order_release);
    if (flag) spritesNeedUpdateWasSet();
}

namespace {
// The host whose layout updateSpritesIfNeeded runs on this thread.
thread_local const KXSpriteHost* tLayingOut = nullptr;
}  // namespace

void KXSpriteHost::updateSprites() {
    // A layout run by updateSpritesIfNeeded cleared the flag as it began: a request made
    // since then stays for the next layout.
    if (tLayingOut != this) spritesNeedUpdate_.store(false, std::memory_order_release);
}

void KXSpriteHost::updateSpritesIfNeeded() {
    if (!spritesNeedUpdate()) return;
    std::lock_guard<std::recursive_mutex> g(layoutLock_);
    // Checked again under the lock: a thread that waited here while another laid out finds the
    // flag cleared and does no second layout.
    if (!spritesNeedUpdate_.exchange(false, std::memory_order_acq_rel)) return;
    // Restores the previous host on every exit. If host A's layout triggers host B's on the same
    // thread, the marker goes from A to B and back to A.
    struct Scope {
        const KXSpriteHost* outer;
        explicit Scope(const KXSpriteHost* host) : outer(std::exchange(tLayingOut, host)) {}
        ~Scope() { tLayingOut = outer; }
    } scope(this);
    updateSprites();
}

ui::Event KXSpriteHost::lastMouseEvent() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return lastMouseEvent_;
}

uint32_t KXSpriteHost::modifierFlags() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    return lastMouseEvent_.modifierFlags;
}

Ref<KXView> KXSpriteHost::clickedSubview() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    // The field is weak, so the result is null once the view is gone, as well as when no view took
    // the press.
    return clickedSubview_.lock();
}

void KXSpriteHost::addKXSubview(const Ref<KXView>& view) {
    // Refuses null, and refuses the host itself when it is also a KXView, which would make it its
    // own child.
    if (!view || view.get() == dynamic_cast<KXView*>(this)) return;
    // Detached from its former parent first, so the view does not end up listed by two.
    view->removeFromSuperview();
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        kxSubviews_.push_back(view);
    }
    attachKXSubview(view.get());
}

void KXSpriteHost::removeKXSubview(const KXView* view) {
    Ref<KXView> held;  // released outside the lock
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    auto it =
        std::find_if(kxSubviews_.begin(), kxSubviews_.end(), [&](const Ref<KXView>& v) { return v.get() == view; });
    if (it == kxSubviews_.end()) return;
    held = *it;
    kxSubviews_.erase(it);
}

std::vector<Ref<KXView>> KXSpriteHost::kxSubviews() const {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    // A copy, so callers can walk the views without the lock while the list changes.
    return kxSubviews_;
}

void KXSpriteHost::resizeKXSubviews(gfx::Size oldSize) {
    gfx::Size now = spriteBoundsSize();
    if (now == oldSize) return;
    // Works on the snapshot, so a view may add or remove siblings as it resizes.
    for (const Ref<KXView>& v : kxSubviews()) v->resizeWithOldSuperviewSize(oldSize, now);
}

void KXSpriteHost::setClearColors(double r, double g, double b, double a) {
    std::lock_guard<std::recursive_mutex> lock(propertyLock_);
    clearColor_ = ui::Color{r, g, b, a};
}

void KXSpriteHost::getClearColors(double* r, double* g, double* b, double* a) const {
    std::lock_guard<std::recursive_mutex> lock(propertyLock_);
    // Callers may pass null for components they do not want.
    if (r) *r = clearColor_.red;
    if (g) *g = clearColor_.green;
    if (b) *b = clearColor_.blue;
    if (a) *a = clearColor_.alpha;
}

ui::Color KXSpriteHost::clearColor() const {
    std::lock_guard<std::recursive_mutex> lock(propertyLock_);
    return clearColor_;
}

void KXSpriteHost::setBorderColor(const std::optional<ui::Color>& c) {
    std::lock_guard<std::recursive_mutex> lock(propertyLock_);
    borderColor_ = c;
}

std::optional<ui::Color> KXSpriteHost::borderColor() const {
    std::lock_guard<std::recursive_mutex> lock(propertyLock_);
    return borderColor_;
}

void KXSpriteHost::noteMouseEvent(const ui::Event& e) {
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    lastMouseEvent_ = e;
}

bool KXSpriteHost::routeMouseDown(const ui::Event& e, int type, gfx::Point p, uint32_t modifierFlags) {
    noteMouseEvent(e);
    mouseIsDown_.store(true, std::memory_order_release);
    mouseDownModifierFlags_.store(modifierFlags, std::memory_order_release);
    mouseDownEventType_.store(type, std::memory_order_release);
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        // Forgets the previous gesture's target before this press is routed, so a press that
        // nothing takes leaves no stale receiver.
        clickedSubview_.reset();
        spriteTookPress_ = false;
    }
    Ref<KXSpriteManager> manager = spriteManager();
    std::vector<Ref<KXSprite>> hit;
    {
        // Laid out and hit-tested in one hold of the layout lock; the sprites' callbacks run
        // outside it (they may open menus or start drags that run the event loop).
        std::lock_guard<std::recursive_mutex> g(layoutLock_);
        updateSpritesIfNeeded();
        if (manager) hit = manager->spritesForPress(p);
    }
    if (manager && manager->deliverPress(hit, type, p, modifierFlags)) {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        spriteTookPress_ = true;
        return true;
    }
    std::vector<Ref<KXView>> views = kxSubviews();
    // Walks from the last added view to the first, so where frames overlap the later one gets the
    // press.
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const Ref<KXView>& v = *it;
        if (v->deleted() || !v->frame().containsPoint(p)) continue;
        {
            std::lock_guard<std::recursive_mutex> g(propertyLock_);
            // Set before the call below, so events that arrive while the view handles the press
            // already reach it.
            clickedSubview_ = v;
        }
        v->hostMouseDown(e, type, p, modifierFlags);
        return true;
    }
    return false;
}

void KXSpriteHost::routeMouseEvent(const ui::Event& e, int type, gfx::Point p, uint32_t modifierFlags) {
    noteMouseEvent(e);
    // Types 3 and 6 end the gesture, but only after the event has been delivered below.
    bool release = type == 3 || type == 6;
    bool toSprites;
    Ref<KXView> sub;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        // Both targets are read in one hold, so they describe the same press.
        toSprites = spriteTookPress_;
        sub = clickedSubview_.lock();
    }
    if (toSprites) {
        if (Ref<KXSpriteManager> manager = spriteManager()) manager->receivedMouseEvent(type, p, modifierFlags);
    } else if (sub && !sub->deleted()) {
        sub->hostMouseEvent(e, type, p, modifierFlags);
    }
    if (release) noteGestureEnded();
}

// clickedSubview_ is left as it is, so clickedSubview() still answers after the release, until the
// next press or teardown.
void KXSpriteHost::noteGestureEnded() {
    mouseIsDown_.store(false, std::memory_order_release);
    std::lock_guard<std::recursive_mutex> g(propertyLock_);
    spriteTookPress_ = false;
}

void KXSpriteHost::tearDownHost() {
    std::vector<Ref<KXView>> views;
    Ref<KXSpriteManager> manager;
    {
        std::lock_guard<std::recursive_mutex> g(propertyLock_);
        // Emptied before the views are torn down, so a view that removes itself meanwhile finds no
        // entry and the loop below is undisturbed.
        views.swap(kxSubviews_);
        manager = spriteManager_;
        clickedSubview_.reset();
    }
    if (manager) manager->prepareToBeDeleted();
    for (const Ref<KXView>& v : views) v->prepareToBeDeleted();
    mouseIsDown_.store(false, std::memory_order_release);
}
