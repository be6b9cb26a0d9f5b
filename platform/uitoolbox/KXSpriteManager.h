#pragma once
// Keeps the sprites of one view in order (the front sprite first in spriteArray), draws them
// bottom first and routes mouse gestures: a press goes to the front-most sprite that is shown,
// unlocked, has an action callback and is hit at the point; the drags and the release of that
// gesture follow it (spriteInUse). With multi-sprite interaction on, the other such sprites
// under the press join the gesture too, unless they drop out of multi-sprite actions.
//
// Sprites may be added, removed, reordered and drawn from any thread; mouse input comes from
// the thread handling the view's events. No lock is held while a callback runs, so callbacks
// may edit the manager (and end the gesture).

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/uitoolbox/KXSprite.h"

namespace gfx {
class Context;
}

class KXSpriteManager : public Object {
public:
    static Ref<KXSpriteManager> make();

    // A new sprite owned by the manager, in front of (or behind) all others; nullptr once deleted.
    Ref<KXSprite> makeNewSpriteAtTopForRect(const gfx::Rect& r);
    Ref<KXSprite> makeNewSpriteAtBottomForRect(const gfx::Rect& r);
    void removeSprite(const Ref<KXSprite>& sprite);
    void removeSpritesFromArray(const std::vector<Ref<KXSprite>>& sprites);
    void removeAllSprites();
    // Front-most first. Walk it under its read lock or take a copy.
    const Ref<MutLockArray<KXSprite>>& spriteArray() const { return sprites_; }
    void bringSpriteToFront(const KXSprite* sprite);
    void sendSpriteToBack(const KXSprite* sprite);

    // The front-most shown sprite whose hit area holds p (nullptr for none).
    Ref<KXSprite> spriteAtPoint(gfx::Point p) const;

    // The sprite handling the current gesture (nullptr when none). Setting one hands it the rest
    // of the gesture alone; nullptr ends the gesture.
    Ref<KXSprite> spriteInUse() const;
    void setSpriteInUse(const Ref<KXSprite>& sprite);
    // The rest of the current press-drag-release sequence reaches no sprite.
    void terminatePresentMouseSession();
    bool allowMultiSpriteInteraction() const;
    void setAllowMultiSpriteInteraction(bool allow);

    // Mouse input in sprite coordinates. A press answers whether a sprite took it.
    bool receivedMouseDown(int type, gfx::Point p, uint32_t modifierFlags);
    // A press in two steps, for a caller that hit-tests under a lock of its own and delivers
    // outside it: which sprites a press at p reaches (front-most first), then the press to them.
    std::vector<Ref<KXSprite>> spritesForPress(gfx::Point p) const;
    bool deliverPress(const std::vector<Ref<KXSprite>>& hit, int type, gfx::Point p, uint32_t modifierFlags);
    bool localMouseDown(gfx::Point p, uint32_t modifierFlags) {
        return receivedMouseDown(kKXSpriteMouseDown, p, modifierFlags);
    }
    bool localRightMouseDown(gfx::Point p, uint32_t modifierFlags) {
        return receivedMouseDown(kKXSpriteRightMouseDown, p, modifierFlags);
    }
    // Drags and releases of the gesture (a release ends it).
    void receivedMouseEvent(int type, gfx::Point p, uint32_t modifierFlags);
    void localMouseDragged(gfx::Point p) { receivedMouseEvent(kKXSpriteMouseDragged, p, 0); }
    void localMouseUp(gfx::Point p) { receivedMouseEvent(kKXSpriteMouseUp, p, 0); }
    void localRightMouseUp(gfx::Point p) { receivedMouseEvent(kKXSpriteRightMouseUp, p, 0); }
    bool hasMouseSession() const;

    // Draws the shown sprites meeting r, bottom first, through their draw callbacks. ctx is the
    // drawing context of a view drawn with gfx (nullptr when drawing with GL); draw callbacks
    // reach it with currentContext().
    void drawRect(const gfx::Rect& r, gfx::Context* ctx = nullptr);
    // The context of the drawRect running on the calling thread, or nullptr.
    static gfx::Context* currentContext();

    bool deleted() const { return objectDeleted(); }
    // Ends the gesture and releases every sprite.
    void prepareToBeDeleted() override;

protected:
    KXSpriteManager();
    friend struct ::ObjectFactory;

private:
    Ref<KXSprite> newSprite(const gfx::Rect& r, bool top);
    void moveSprite(const KXSprite* sprite, bool toFront);

    Ref<MutLockArray<KXSprite>> sprites_;
    mutable std::mutex sessionLock_;
    std::vector<WeakRef<KXSprite>> session_;  // front-most (spriteInUse) first
    uint64_t sessionID_ = 0;                  // changes whenever the gesture is replaced or ended
    bool allowMulti_ = false;
};
