#pragma once
// A window-system view made of sprites: its sprite manager draws them (bottom first, through
// their draw callbacks, with the view's gfx::Context reachable as
// KXSpriteManager::currentContext()) and receives the view's presses, drags and releases in
// bounds coordinates. A press no sprite takes goes to a hosted KXView under the pointer.
// Creation and every size change set spritesNeedUpdate; subclasses lay sprites out in
// updateSprites, which runs before the next draw or press. Made and used on the main thread;
// sprites themselves may change from any thread.

#include <utility>

#include "platform/ui/View.h"
#include "platform/uitoolbox/KXSpriteHost.h"

class KXSpriteView : public ui::View, public KXSpriteHost {
public:
    static Ref<KXSpriteView> initWithFrame(const gfx::Rect& frame);
    // Makes a T (a subclass) with its constructor arguments, then runs generalInit.
    template <class T, class... A>
    static Ref<T> makeView(const gfx::Rect& frame, A&&... args) {
        Ref<T> view = makeObject<T>(frame, std::forward<A>(args)...);
        view->generalInit();
        view->setSpritesNeedUpdate(true);
        return view;
    }

    // Set-up: subclasses extend it and call the base first (which makes the sprite manager).
    virtual void generalInit();
    bool deleted() const { return objectDeleted(); }
    // Sets deleted, ends the gesture and releases sprites and hosted views.
    void prepareToBeDeleted() override;

    void setFrame(const gfx::Rect& frame) override;
    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;
    void rightMouseDragged(const ui::Event& e) override;
    void rightMouseUp(const ui::Event& e) override;

    bool spriteCoordinatesFlipped() const override { return isFlipped(); }
    gfx::Size spriteBoundsSize() const override;
    // The bounds in sprite coordinates.
    gfx::Rect backingBounds() const;
    // The event's window location in sprite coordinates.
    virtual gfx::Point spritePointForEvent(const ui::Event& e) const;

protected:
    explicit KXSpriteView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    void spritesNeedUpdateWasSet() override { setNeedsDisplay(true); }
    void attachKXSubview(KXView* view) override;
    // Notes a size change of the view (from setFrame or the window system).
    void noteSize(gfx::Size size);
    // Called by noteSize once the new size is known, before the hosted views follow it.
    virtual void sizeChanged() {}
    // Draws the hosted views with gfx.
    void drawKXSubviews(gfx::Context& ctx);

private:
    gfx::Size lastSize_;
};
