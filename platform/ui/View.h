#pragma once
// A rectangle of a window that draws itself and handles events. Geometry is unflipped (origin
// bottom left, y up) unless isFlipped() answers true. Frames are in the superview's
// coordinates, bounds in the view's own. Views are made and changed on the main thread;
// setNeedsDisplay may be called from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/Geometry.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Responder.h"
#include "platform/ui/gfx/Context.h"

namespace ui {
class Image;
class Menu;
class Pasteboard;
class View;
class Window;

namespace detail {
class ViewBacking;
}

// How a view follows its superview's size changes.
enum AutoresizingMask : unsigned {
    kViewNotSizable = 0,
    kViewMinXMargin = 1,
    kViewWidthSizable = 2,
    kViewMaxXMargin = 4,
    kViewMinYMargin = 8,
    kViewHeightSizable = 16,
    kViewMaxYMargin = 32,
};

enum TrackingOptions : unsigned {
    kTrackingMouseEnteredAndExited = 1,
    kTrackingMouseMoved = 2,
};

// Drag operations (masks).
enum DragOperation : unsigned {
    kDragOperationNone = 0,
    kDragOperationCopy = 1,
    kDragOperationLink = 2,
    kDragOperationGeneric = 4,
    kDragOperationMove = 16,
    kDragOperationDelete = 32,
    kDragOperationEvery = ~0u,
};

struct DraggingInfo {
    Ref<Pasteboard> pasteboard;  // the dragged items
    gfx::Point locationInWindow;
    unsigned sourceOperationMask = kDragOperationNone;
    bool isLocal = false;    // the drag started in this process
    View* source = nullptr;  // the source view when local and still alive
};

class View : public Responder {
public:
    static Ref<View> make();
    static Ref<View> initWithFrame(const gfx::Rect& frame);

    void prepareToBeDeleted() override;
    ~View() override;

    // Geometry.
    gfx::Rect frame() const { return frame_; }
    virtual void setFrame(const gfx::Rect& frame);
    void setFrameOrigin(gfx::Point origin);
    void setFrameSize(gfx::Size size);
    gfx::Rect bounds() const { return gfx::Rect(boundsOrigin_, frame_.size); }
    void setBoundsOrigin(gfx::Point origin);
    virtual bool isFlipped() const { return false; }
    // The part of the bounds not clipped by superviews (empty outside any window or root).
    gfx::Rect visibleRect() const;

    // Hierarchy.
    View* superview() const { return superview_; }
    const std::vector<Ref<View>>& subviews() const { return subviews_; }
    // Adds on top of the existing subviews (a view with a superview is moved).
    void addSubview(const Ref<View>& view);
    enum class Order { Above, Below };
    void addSubview(const Ref<View>& view, Order order, const View* relativeTo);
    void removeFromSuperview();
    void replaceSubview(const Ref<View>& oldView, const Ref<View>& newView);
    bool isDescendantOf(const View* other) const;
    View* viewWithTag(long tag);
    Window* window() const { return window_; }
    virtual void viewWillMoveToWindow(Window* newWindow) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewDidMoveToSuperview() {}
    Responder* nextResponder() const override;

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(const std::string& tip);

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    virtual void resizeSubviewsWithOldSize(gfx::Size oldSize);
    virtual void resizeWithOldSuperviewSize(gfx::Size oldSuperSize);

    // Drawing. Any thread.
    void setNeedsDisplay(bool flag = true);
    void setNeedsDisplayInRect(const gfx::Rect& rect);
    bool needsDisplay() const;
    // Redraws now (main thread).
    void display();
    // Main thread, before a display pass (or grab) draws the view: the last moment to change
    // what it draws. The pass starts at the window's content view (or the grabbed view); the
    // default hands it on to the visible subviews, so overrides call it to keep it going.
    virtual void viewWillDraw();
    virtual void drawRect(const gfx::Rect& dirtyRect, gfx::Context& context) {}
    // Whether the view fills its bounds with opaque paint (lets the window system skip what is below).
    virtual bool isOpaque() const { return false; }
    // The view and its subviews as pixels (one pixel per point).
    Ref<Image> grab();

    // Events.
    // The deepest visible view containing p (in the superview's coordinates), or nullptr.
    virtual View* hitTest(gfx::Point pointInSuperview);
    bool mouseInRect(gfx::Point pointInView, const gfx::Rect& rect) const;
    void setTrackingOptions(unsigned options);
    unsigned trackingOptions() const { return trackingOptions_; }
    void setCursor(CursorType cursor);
    void setMenu(const Ref<Menu>& menu) { menu_ = menu; }
    Ref<Menu> menu() const { return menu_; }
    // The context menu for a right press (default: menu()); shown by rightMouseDown.
    virtual Ref<Menu> menuForEvent(const Event& e) { return menu_; }
    void rightMouseDown(const Event& e) override;

    // Conversions; a null view means the window's coordinates.
    gfx::Point convertPointFromView(gfx::Point p, const View* from) const;
    gfx::Point convertPointToView(gfx::Point p, const View* to) const;
    gfx::Rect convertRectFromView(const gfx::Rect& r, const View* from) const;
    gfx::Rect convertRectToView(const gfx::Rect& r, const View* to) const;
    // Window coordinates plus the window's origin (window coordinates alone without a window).
    gfx::Point convertPointToScreen(gfx::Point p) const;

    // Dropping.
    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes();
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    virtual unsigned draggingEntered(const DraggingInfo& info) { return kDragOperationNone; }
    virtual unsigned draggingUpdated(const DraggingInfo& info) { return draggingEntered(info); }
    virtual void draggingExited() {}
    virtual bool prepareForDragOperation(const DraggingInfo& info) { return true; }
    virtual bool performDragOperation(const DraggingInfo& info) { return false; }
    virtual void concludeDragOperation(const DraggingInfo& info) {}
    // Dragging: starts a drag of the pasteboard's items (blocks until dropped); answers the
    // operation the receiver performed.
    unsigned dragPasteboard(const Ref<Pasteboard>& pasteboard, const Ref<Image>& image, unsigned allowedOperations);
    // The drag of dragPasteboard has begun (not called when it could not begin).
    virtual void draggingSessionWillBegin() {}
    virtual void draggingSessionEnded(unsigned operation) {}

    virtual void didAddSubview(View* subview) {}
    virtual void willRemoveSubview(View* subview) {}

    // Used by the layer's implementation.
    detail::ViewBacking* backing() const { return backing_.get(); }
    void setWindowInternal(Window* window);
    void syncFrameFromWidget();
    void noteDrawn();

protected:
    explicit View(const gfx::Rect& frame);
    View(const gfx::Rect& frame, std::unique_ptr<detail::ViewBacking> backing);
    friend struct ::ObjectFactory;

    // Applies frame_ to the backing widget (and the subviews'), after a geometry change.
    void placeWidget();
    void placeSubviewWidgets();

private:
    friend class detail::ViewBacking;
    void attachSubview(const Ref<View>& view, size_t index);
    void detachSubviewWidgets();
    void flushNeedsDisplay();
    void markDirty(const gfx::Rect* rect);
    gfx::Point toSuperview(gfx::Point p) const;
    gfx::Point fromSuperview(gfx::Point p) const;
    gfx::Point toWindow(gfx::Point p) const;
    gfx::Point fromWindow(gfx::Point p) const;

    gfx::Rect frame_;
    gfx::Point boundsOrigin_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<Ref<View>> subviews_;
    bool hidden_ = false;
    long tag_ = 0;
    std::string toolTip_;
    unsigned autoresizingMask_ = kViewNotSizable;
    bool autoresizesSubviews_ = true;
    unsigned trackingOptions_ = 0;
    Ref<Menu> menu_;
    std::vector<std::string> draggedTypes_;
    std::unique_ptr<detail::ViewBacking> backing_;

    mutable std::mutex dirtyLock_;
    gfx::Rect dirtyRect_;
    bool dirty_ = false;
    bool dirtyAll_ = false;
    bool dirtyScheduled_ = false;
};
}  // namespace ui
