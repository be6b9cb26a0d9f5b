#pragma once
// A light view hosted in a sprite view (its containerView), or in another KXView: a frame in
// its superview's (or container's sprite) coordinates, its own sprites and hosted views, clear
// and border colours. It has no window-system widget: the container draws it in its own pass
// (in the container's GL context for GL views, with the container's gfx::Context otherwise)
// and hands it the presses its own sprites do not take.
//
// A view in bounds orientation 1 (vertical) has its bounds turned by 90 degrees: the bounds are
// the frame's height wide and its width high, their x axis runs up the frame (from the bottom
// edge in the view's own y direction) and their y axis from the frame's right edge to its left,
// so a horizontal drawing fills the tall frame turned a quarter to the left. Sprites, hosted
// views, drawing and every point conversion use the turned bounds.

#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/foundation/Object.h"
#include "platform/uitoolbox/KXSpriteHost.h"

namespace gfx {
class Context;
}
namespace gl {
class Context;
}
class KXSpriteView;

// How a hosted view follows its superview's size changes.
enum KXViewAutoresizingMask : unsigned {
    kKXViewNotSizable = 0,
    kKXViewMinXMargin = 1,  // flexible left margin
    kKXViewMaxXMargin = 2,  // flexible right margin
    kKXViewMinYMargin = 4,  // flexible margin towards y = 0
    kKXViewMaxYMargin = 8,  // flexible margin towards the far y edge
    kKXViewWidthSizable = 16,
    kKXViewHeightSizable = 32,
};

class KXView : public Object, public KXSpriteHost {
public:
    static Ref<KXView> initWithFrame(const gfx::Rect& frame);
    // Makes a T (a KXView subclass) and runs generalInit, then initComplete.
    template <class T, class... A>
    static Ref<T> makeView(const gfx::Rect& frame, A&&... args) {
        Ref<T> view = makeObject<T>(frame, std::forward<A>(args)...);
        view->generalInit();
        view->initComplete();
        return view;
    }

    // Set-up hooks: subclasses extend them and call the base.
    virtual void generalInit();
    virtual void initComplete() {}
    bool deleted() const { return objectDeleted(); }
    void prepareToBeDeleted() override;

    gfx::Rect frame() const;
    virtual void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const;
    // 0 horizontal, 1 vertical (bounds turned by 90 degrees); other values count as 0.
    int boundsOrientation() const;
    void setBoundsOrientation(int orientation);
    bool flipped() const;
    void setFlipped(bool flipped);
    unsigned autoresizingMask() const;
    void setAutoresizingMask(unsigned mask);

    // Hierarchy. A view added elsewhere is moved.
    void addSubview(const Ref<KXView>& view);
    std::vector<Ref<KXView>> subviews() const { return kxSubviews(); }
    void removeFromSuperview();
    Ref<KXView> superview() const;
    // The sprite view the hierarchy is hosted in (nullptr when not hosted).
    Ref<KXSpriteView> containerView() const;
    // Called whenever the superview changes (nullptr: hosted directly by a container, or
    // removed); subclasses extend it and call the base.
    virtual void _setSuperview(KXView* superview);

    // Points between this view and its superview (or the container's sprite coordinates).
    gfx::Point convertPointToSuperview(gfx::Point p) const;
    gfx::Point convertPointFromSuperview(gfx::Point p) const;
    // This view's rect in the container's sprite coordinates.
    gfx::Rect convertRectToContainer(const gfx::Rect& r) const;
    // A point in the window's coordinates in this view's coordinates.
    gfx::Point convertPointFromWinCoords(gfx::Point p) const;

    // The GL context the view draws in (the container's), or nullptr.
    Ref<gl::Context> spriteCtx() const;

    // Drawing hooks; subclasses extend them. With gfx the context is in this view's
    // coordinates; with GL the viewport, scissor and an orthographic projection over the bounds
    // are set. The base clears with the clear colour and draws the sprites meeting r.
    virtual void drawRect(const gfx::Rect& r, gfx::Context& ctx);
    virtual void drawRectInContext(const gfx::Rect& r, const Ref<gl::Context>& ctx);

    bool spriteCoordinatesFlipped() const override { return flipped(); }
    gfx::Size spriteBoundsSize() const override { return bounds().size; }
    double localToBackingBoundsMultiplier() const override;

    // Used by the hosts: pOuter is in the superview's (container's) coordinates.
    bool hostMouseDown(const ui::Event& e, int type, gfx::Point pOuter, uint32_t modifierFlags);
    void hostMouseEvent(const ui::Event& e, int type, gfx::Point pOuter, uint32_t modifierFlags);
    // Draws the view and its hosted views; ctx is in the superview's coordinates.
    void drawInHost(gfx::Context& ctx);
    // GL: hostHeight is the container's sprite height, scissor the parent's clip in GL window
    // coordinates (x, y from the bottom, w, h).
    void drawInHostGL(const Ref<gl::Context>& ctx, double hostHeight, bool hostFlipped, const gfx::Rect& scissor);
    void setContainer(const WeakRef<KXSpriteView>& container);
    void resizeWithOldSuperviewSize(gfx::Size oldSuperSize, gfx::Size newSuperSize);

protected:
    explicit KXView(const gfx::Rect& frame);
    friend struct ::ObjectFactory;

    void attachKXSubview(KXView* view) override;
    bool superviewFlipped() const;
    // Superview, its superview, ... up to the one hosted by the container.
    std::vector<Ref<KXView>> ancestors() const;

private:
    // A point of the turned bounds in the frame's own unturned coordinates, and back.
    gfx::Point unturned(gfx::Point p) const;
    gfx::Point turned(gfx::Point p) const;

    gfx::Rect frame_;
    int orientation_ = 0;
    bool flipped_ = false;
    unsigned autoresizingMask_ = kKXViewNotSizable;
    WeakRef<KXView> superview_;
    WeakRef<KXSpriteView> container_;
};
