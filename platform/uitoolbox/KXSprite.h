#pragma once
// A sprite: a rectangle of a sprite view (optionally with a path that is its hit area) whose
// drawing and mouse actions go to a weakly held delegate through two callbacks. Sprites are
// made and owned by a KXSpriteManager, which keeps their order. Geometry, flags and user info
// may be read and set from any thread (drawing runs on whichever thread draws the view);
// mouse actions arrive on the thread that handles the view's events.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/gfx/Path.h"

class KXSpriteManager;

// lastActionType values.
enum KXSpriteActionType : int {
    kKXSpriteNoAction = 0,
    kKXSpriteMouseDown = 1,
    kKXSpriteMouseDragged = 2,
    kKXSpriteMouseUp = 3,
    kKXSpriteDoubleClick = 4,  // a press with a click count of 2, handled like a press
    kKXSpriteRightMouseDown = 5,
    kKXSpriteRightMouseUp = 6,
};

class KXSprite : public Object {
public:
    // Called with the delegate (alive for the call) and the sprite.
    using Callback = std::function<void(Object& delegate, const Ref<KXSprite>& sprite)>;

    // A callback calling a method of the delegate; nothing happens for a delegate of another class.
    template <class T>
    static Callback method(void (T::*fn)(const Ref<KXSprite>&)) {
        return [fn](Object& delegate, const Ref<KXSprite>& sprite) {
            if (T* target = dynamic_cast<T*>(&delegate)) (target->*fn)(sprite);
        };
    }

    // Geometry, in the coordinates of the view's sprites (bounds points; backing pixels in GL views).
    gfx::Rect rect() const;
    void setRect(const gfx::Rect& r);
    // With a path, the sprite is hit inside the path rather than its rect. nullopt removes it.
    void setBezierPath(std::optional<gfx::Path> path);
    std::optional<gfx::Path> copyBezierPath() const;
    // Whether p hits the sprite (inside the path when there is one, else inside the rect).
    bool checkPoint(gfx::Point p) const;
    // Whether r touches the sprite's hit area.
    bool checkRect(const gfx::Rect& r) const;

    // The delegate is held weakly.
    void setDelegate(const Ref<Object>& delegate);
    Ref<Object> delegate() const;
    void setDrawCallback(Callback cb);
    void setActionCallback(Callback cb);
    template <class T>
    void setDrawCallback(void (T::*fn)(const Ref<KXSprite>&)) {
        setDrawCallback(method(fn));
    }
    template <class T>
    void setActionCallback(void (T::*fn)(const Ref<KXSprite>&)) {
        setActionCallback(method(fn));
    }
    // Without an action callback the sprite takes no clicks: they reach the sprites beneath.
    bool hasActionCallback() const;

    // Hidden sprites are neither drawn nor hit; locked ones are drawn but never hit.
    bool hidden() const { return hidden_.load(std::memory_order_acquire); }
    void setHidden(bool hidden) { hidden_.store(hidden, std::memory_order_release); }
    bool locked() const { return locked_.load(std::memory_order_acquire); }
    void setLocked(bool locked) { locked_.store(locked, std::memory_order_release); }
    // With multi-sprite interaction on, a sprite that drops out takes part in a press only
    // when it is the topmost one hit.
    bool dropFromMultiSpriteActions() const { return dropFromMulti_.load(std::memory_order_acquire); }
    void setDropFromMultiSpriteActions(bool drop) { dropFromMulti_.store(drop, std::memory_order_release); }

    // Retained user info, and a user object that is not retained (nullptr once it is gone).
    Value userInfo() const;
    void setUserInfo(const Value& info);
    Ref<Object> NRUserInfo() const;
    void setNRUserInfo(const Ref<Object>& obj);

    // Order in the manager: the front sprite is drawn last and hit first.
    void bringToFront();
    void sendToBack();
    Ref<KXSpriteManager> manager() const { return manager_.lock(); }

    // The current (last) mouse action, in sprite coordinates.
    int lastActionType() const;
    gfx::Point lastActionCoords() const;
    bool lastActionInBounds() const;
    gfx::Point mouseDownCoords() const;
    uint32_t mouseDownModifierFlags() const;
    // How far the pointer has moved from where it took hold of the sprite: the displacement
    // since the press less the distance the sprite's rect has moved since then. A sprite left in
    // place gets the total since the press (a rubber band spans mouseDownCoords by it); a caller
    // that adds it to the rect on every drag gets the step, so the sprite follows the pointer.
    gfx::Point mouseDownDelta() const;
    // Whether a gesture on this sprite is in progress (press seen, release not yet).
    bool trackingFlag() const;

    // Feeds the sprite one mouse event (a KXSpriteActionType, the point, the modifier flags)
    // and runs its action callback. Presses (1, 4, 5) start a gesture.
    void receivedEvent(int type, gfx::Point point, uint32_t modifierFlags);
    // Ends the gesture without an action (the session was terminated).
    void cancelTracking();
    // Runs the draw callback (not for a hidden sprite).
    void draw();

    void prepareToBeDeleted() override;
    std::string description() const override;

protected:
    KXSprite(const WeakRef<KXSpriteManager>& manager, const gfx::Rect& rect);
    friend struct ::ObjectFactory;
    friend class KXSpriteManager;

private:
    bool hitLocked(gfx::Point p) const;

    WeakRef<KXSpriteManager> manager_;
    mutable std::mutex lock_;
    gfx::Rect rect_;
    std::optional<gfx::Path> path_;
    WeakRef<Object> delegate_;
    Callback drawCallback_;
    Callback actionCallback_;
    Value userInfo_;
    WeakRef<Object> nrUserInfo_;
    std::atomic<bool> hidden_{false};
    std::atomic<bool> locked_{false};
    std::atomic<bool> dropFromMulti_{false};

    // Mouse action state (under lock_).
    int lastActionType_ = kKXSpriteNoAction;
    gfx::Point lastActionCoords_;
    bool lastActionInBounds_ = false;
    gfx::Point mouseDownCoords_;
    gfx::Point pressRectOrigin_;
    uint32_t mouseDownModifierFlags_ = 0;
    gfx::Point mouseDownDelta_;
    bool tracking_ = false;
};
