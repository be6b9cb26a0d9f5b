/*
 * Keeps the sprites in a front-first list and, apart from it, a session: weak references to the
 * sprites taking part in the current gesture. A press fills the session, drags and releases go to
 * whatever it still holds, and a release empties it. Sprites are called on copies taken under the
 * locks, never with a lock held by the manager. Delivery loops therefore compare sessionID_ before
 * each sprite, to notice that an earlier callback ended or replaced the gesture.
 */
#include "platform/uitoolbox/KXSpriteManager.h"

#include <algorithm>

namespace {
thread_local gfx::Context* tCurrentContext = nullptr;

// Touching edges count as meeting: a rect ending at x 10 meets one starting at x 10. A rect of
// zero width or height can meet another too.
bool meets(const gfx::Rect& a, const gfx::Rect& b) {
    return a.minX() <= b.maxX() && b.minX() <= a.maxX() && a.minY() <= b.maxY() && b.minY() <= a.maxY();
}

// Sets the thread's drawing context for a pass and restores the previous one (passes nest
// when hosted views draw inside their host).
class ContextScope {
public:
    explicit ContextScope(gfx::Context* ctx) : saved_(tCurrentContext) { tCurrentContext = ctx; }
    ~ContextScope() { tCurrentContext = saved_; }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    gfx::Context* saved_;
};
}  // namespace

Ref<KXSpriteManager> KXSpriteManager::make() { return makeObject<KXSpriteManager>(); }

KXSpriteManager::KXSpriteManager() : sprites_(MutLockArray<KXSprite>::make()) {}

Ref<KXSprite> KXSpriteManager::newSprite(const gfx::Rect& r, bool top) {
    if (deleted()) return nullptr;
    // The list owns the sprite, while the sprite is handed only a weak reference back, so the two
    // don't keep each other alive through this call.
    Ref<KXSprite> sprite = makeObject<KXSprite>(weakSelf<KXSpriteManager>(), r);
    sprites_->writeLocked([&] {
        if (top)
            sprites_->insertObject(sprite, 0);
        else
            sprites_->addObject(sprite);
    });
    return sprite;
}

Ref<KXSprite> KXSpriteManager::makeNewSpriteAtTopForRect(const gfx::Rect& r) { return newSprite(r, true); }

Ref<KXSprite> KXSpriteManager::makeNewSpriteAtBottomForRect(const gfx::Rect& r) { return newSprite(r, false); }

void KXSpriteManager::removeSprite(const Ref<KXSprite>& sprite) {
    if (!sprite) return;
    removeSpritesFromArray({sprite});
}

void KXSpriteManager::removeSpritesFromArray(const std::vector<Ref<KXSprite>>& sprites) {
    // Collects only what was really in the list, so a sprite of another manager, or one named
    // twice in the argument, causes no extra cancelTracking. The strong references also keep the
    // sprites alive until after the write lock is released.
    std::vector<Ref<KXSprite>> removed;
    sprites_->writeLocked([&] {
        for (const Ref<KXSprite>& s : sprites)
            if (s && sprites_->removeIdenticalPtr(s)) removed.push_back(s);
    });
    if (removed.empty()) return;
    {
        std::lock_guard<std::mutex> g(sessionLock_);
        // sessionID_ stays the same here, so the other sprites of a multi-sprite gesture go on
        // getting its drags and its release.
        std::erase_if(session_, [&](const WeakRef<KXSprite>& w) {
            Ref<KXSprite> s = w.lock();
            return !s || std::find(removed.begin(), removed.end(), s) != removed.end();
        });
    }
    // Both locks are free by now, so cancelTracking may call back into the manager.
    for (const Ref<KXSprite>& s : removed) s->cancelTracking();
}

void KXSpriteManager::removeAllSprites() {
    // Ending the session first lets the tracked sprites cancel while they are still in the list.
    terminatePresentMouseSession();
    sprites_->lockRemoveAllObjects();
}

void KXSpriteManager::moveSprite(const KXSprite* sprite, bool toFront) {
    if (!sprite) return;
    Ref<KXSprite> held;  // released after the lock is given up
    sprites_->writeLocked([&] {
        // Finding, taking out and reinserting happen under one write lock, so no reader sees the
        // list without the sprite. A sprite that isn't in the list changes nothing.
        long index = sprites_->indexOfIdenticalPtr(sprite);
        if (index == kNotFound) return;
        held = sprites_->takeObjectAtIndex(index);
        if (toFront)
            sprites_->insertObject(held, 0);
        else
            sprites_->addObject(held);
    });
}

void KXSpriteManager::bringSpriteToFront(const KXSprite* sprite) { moveSprite(sprite, true); }

void KXSpriteManager::sendSpriteToBack(const KXSprite* sprite) { moveSprite(sprite, false); }

Ref<KXSprite> KXSpriteManager::spriteAtPoint(gfx::Point p) const {
    // The copy is front-first, so the first hit is the front-most. Locked sprites and those
    // without an action callback are found here as well, unlike in spritesForPress.
    for (const Ref<KXSprite>& s : sprites_->lockCreateArrayCopy())
        if (!s->hidden() && s->checkPoint(p)) return s;
    return nullptr;
}

std::vector<Ref<KXSprite>> KXSpriteManager::spritesForPress(gfx::Point p) const {
    // Say A, B and C lie under p from front to back and only B drops out of multi-sprite actions.
    // With multi on the result is {A, C}, with multi off {A}. If A were the one to drop out, the
    // result would be {A} in both cases.
    bool multi = allowMultiSpriteInteraction();
    std::vector<Ref<KXSprite>> hit;
    for (const Ref<KXSprite>& s : sprites_->lockCreateArrayCopy()) {
        if (s->hidden() || s->locked() || !s->hasActionCallback() || !s->checkPoint(p)) continue;
        if (hit.empty()) {
            hit.push_back(s);
            // A front-most sprite that drops out of multi-sprite actions has the press alone.
            if (!multi || s->dropFromMultiSpriteActions()) break;
        } else if (!s->dropFromMultiSpriteActions()) {
            hit.push_back(s);
        }
    }
    return hit;
}

Ref<KXSprite> KXSpriteManager::spriteInUse() const {
    std::lock_guard<std::mutex> g(sessionLock_);
    return session_.empty() ? nullptr : session_.front().lock();
}

// The old session is swapped out under the lock and cancelled after it, because sessionLock_ isn't
// recursive and cancelTracking may come back here. A sprite that was already in the session and is
// set again isn't cancelled. The ID moves on even for nullptr, which stops a delivery in progress.
void KXSpriteManager::setSpriteInUse(const Ref<KXSprite>& sprite) {
    std::vector<WeakRef<KXSprite>> old;
    {
        std::lock_guard<std::mutex> g(sessionLock_);
        old.swap(session_);
        if (sprite) session_.push_back(sprite);
        ++sessionID_;
    }
    for (const WeakRef<KXSprite>& w : old)
        if (Ref<KXSprite> s = w.lock(); s && s != sprite) s->cancelTracking();
}

void KXSpriteManager::terminatePresentMouseSession() { setSpriteInUse(nullptr); }

bool KXSpriteManager::allowMultiSpriteInteraction() const {
    std::lock_guard<std::mutex> g(sessionLock_);
    return allowMulti_;
}

void KXSpriteManager::setAllowMultiSpriteInteraction(bool allow) {
    std::lock_guard<std::mutex> g(sessionLock_);
    allowMulti_ = allow;
}

bool KXSpriteManager::hasMouseSession() const {
    std::lock_guard<std::mutex> g(sessionLock_);
    return !session_.empty();
}

bool KXSpriteManager::receivedMouseDown(int type, gfx::Point p, uint32_t modifierFlags) {
    if (deleted()) return false;
    return deliverPress(spritesForPress(p), type, p, modifierFlags);
}

bool KXSpriteManager::deliverPress(const std::vector<Ref<KXSprite>>& hit, int type, gfx::Point p,
                                   uint32_t modifierFlags) {
    if (deleted()) return false;
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(sessionLock_);
        // The session is in place before the first callback, so a callback can already ask for
        // spriteInUse or end the gesture. An empty hit list replaces the previous session with
        // none, and the press counts as not taken.
        session_.assign(hit.begin(), hit.end());
        id = ++sessionID_;
    }
    for (const Ref<KXSprite>& s : hit) {
        {
            // A callback that ended or replaced the gesture stops the press here.
            std::lock_guard<std::mutex> g(sessionLock_);
            if (sessionID_ != id) break;
        }
        s->receivedEvent(type, p, modifierFlags);
    }
    return !hit.empty();
}

void KXSpriteManager::receivedMouseEvent(int type, gfx::Point p, uint32_t modifierFlags) {
    if (deleted()) return;
    bool release = type == kKXSpriteMouseUp || type == kKXSpriteRightMouseUp;
    std::vector<Ref<KXSprite>> targets;
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(sessionLock_);
        // Strong copies keep the targets alive through the loop, even if a callback removes them
        // from the manager.
        for (const WeakRef<KXSprite>& w : session_)
            if (Ref<KXSprite> s = w.lock()) targets.push_back(s);
        id = sessionID_;
    }
    for (const Ref<KXSprite>& s : targets) {
        {
            std::lock_guard<std::mutex> g(sessionLock_);
            if (sessionID_ != id) break;
        }
        s->receivedEvent(type, p, modifierFlags);
    }
    if (release) {
        std::lock_guard<std::mutex> g(sessionLock_);
        // A callback may have started another session during this release, and that one must
        // survive. If the ID was 7 and a callback called setSpriteInUse, it is now 8 and nothing
        // is cleared.
        if (sessionID_ == id) {
            session_.clear();
            ++sessionID_;
        }
    }
}

void KXSpriteManager::drawRect(const gfx::Rect& r, gfx::Context* ctx) {
    if (deleted()) return;
    ContextScope scope(ctx);
    auto sprites = sprites_->lockCreateArrayCopy();
    // Walks the front-first list backwards, so the front sprite is painted last and ends up on
    // top.
    for (auto it = sprites.rbegin(); it != sprites.rend(); ++it) {
        const Ref<KXSprite>& s = *it;
        if (s->hidden()) continue;
        gfx::Rect area = s->rect();
        // A sprite's path may reach beyond its rect, so both decide whether the sprite needs
        // drawing.
        if (auto path = s->copyBezierPath()) area = area.unionWith(path->boundingBox());
        if (meets(area, r)) s->draw();
    }
}

gfx::Context* KXSpriteManager::currentContext() { return tCurrentContext; }

void KXSpriteManager::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Tracking is cancelled before the base call marks the manager deleted. From then on
    // newSprite, the mouse entry points and drawRect do nothing.
    terminatePresentMouseSession();
    Object::prepareToBeDeleted();
    for (const Ref<KXSprite>& s : sprites_->lockCreateArrayCopy()) s->prepareToBeDeleted();
    sprites_->lockRemoveAllObjects();
}
