#pragma once
// What sprite views and the light views hosted in them (KXView) share: a sprite manager, the
// layout flag, clear and border colours, the hosted KXViews, the press state and the routing
// of a gesture: a press goes to the sprites first, else to the front-most hosted view under
// the pointer (clickedSubview), and the drags and the release follow where the press went.
// Points are in the host's sprite coordinates.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"

class KXSpriteManager;
class KXView;

class KXSpriteHost {
public:
    virtual ~KXSpriteHost();
    KXSpriteHost(const KXSpriteHost&) = delete;
    KXSpriteHost& operator=(const KXSpriteHost&) = delete;

    Ref<KXSpriteManager> spriteManager() const;

    // Set at creation and by every size change; sprites are laid out in updateSprites before
    // the next draw (and before the next press is hit-tested).
    bool spritesNeedUpdate() const { return spritesNeedUpdate_.load(std::memory_order_acquire); }
    void setSpritesNeedUpdate(bool flag);
    void setSpritesNeedUpdate() { setSpritesNeedUpdate(true); }
    // Subclasses lay their sprites out and call the base, which clears the flag.
    virtual void updateSprites();
    // Runs updateSprites when the flag is set, under the layout lock.
    void updateSpritesIfNeeded();
    // Held by every layout pass and by the hit test of a press, so a press never meets a
    // half-built layout; whoever draws the sprites off the thread that lays them out holds it too.
    std::recursive_mutex& spriteLayoutLock() const { return layoutLock_; }

    // The press state of the current (or last) gesture.
    bool mouseIsDown() const { return mouseIsDown_.load(std::memory_order_acquire); }
    uint32_t mouseDownModifierFlags() const { return mouseDownModifierFlags_.load(std::memory_order_acquire); }
    // The sprite action type the gesture began with (1, 4 or 5).
    int mouseDownEventType() const { return mouseDownEventType_.load(std::memory_order_acquire); }
    ui::Event lastMouseEvent() const;
    // The modifier flags of the last mouse event.
    uint32_t modifierFlags() const;
    // The hosted view the last press went to (nullptr when a sprite or nothing took it).
    Ref<KXView> clickedSubview() const;

    // Hosted views, front-most last.
    void addKXSubview(const Ref<KXView>& view);
    std::vector<Ref<KXView>> kxSubviews() const;

    void setClearColors(double r, double g, double b, double a);
    void getClearColors(double* r, double* g, double* b, double* a) const;
    void setClearColor(const ui::Color& c) { setClearColors(c.red, c.green, c.blue, c.alpha); }
    ui::Color clearColor() const;
    void setBorderColor(const std::optional<ui::Color>& c);
    std::optional<ui::Color> borderColor() const;

    // Sprite coordinates per view point (backing pixels in GL views).
    virtual double localToBackingBoundsMultiplier() const { return 1.0; }
    // Whether y grows downwards in sprite coordinates.
    virtual bool spriteCoordinatesFlipped() const = 0;
    // The size of the sprite coordinate space.
    virtual gfx::Size spriteBoundsSize() const = 0;

    std::recursive_mutex& propertyLock() const { return propertyLock_; }

    // Used by KXView.
    void removeKXSubview(const KXView* view);

protected:
    KXSpriteHost();
    // A subclass may put its own manager in place (from generalInit).
    void setSpriteManager(const Ref<KXSpriteManager>& manager);
    // Redisplay request when the layout flag is set.
    virtual void spritesNeedUpdateWasSet() {}
    // Makes a newly added hosted view point back at this host.
    virtual void attachKXSubview(KXView* view) = 0;
    // The hosted views lay themselves out again after the host's size changed from oldSize.
    void resizeKXSubviews(gfx::Size oldSize);

    // Gesture routing; type is a KXSpriteActionType. The press answers whether anything took it.
    bool routeMouseDown(const ui::Event& e, int type, gfx::Point p, uint32_t modifierFlags);
    void routeMouseEvent(const ui::Event& e, int type, gfx::Point p, uint32_t modifierFlags);
    void noteMouseEvent(const ui::Event& e);
    void noteGestureEnded();
    // Releases the manager's sprites and the hosted views (teardown).
    void tearDownHost();

    mutable std::recursive_mutex propertyLock_;

private:
    Ref<KXSpriteManager> spriteManager_;
    std::atomic<bool> spritesNeedUpdate_{false};
    mutable std::recursive_mutex layoutLock_;
    std::atomic<bool> mouseIsDown_{false};
    std::atomic<uint32_t> mouseDownModifierFlags_{0};
    std::atomic<int> mouseDownEventType_{0};
    ui::Event lastMouseEvent_;
    WeakRef<KXView> clickedSubview_;
    bool spriteTookPress_ = false;
    std::vector<Ref<KXView>> kxSubviews_;
    ui::Color clearColor_{0, 0, 0, 0};
    std::optional<ui::Color> borderColor_;
};
