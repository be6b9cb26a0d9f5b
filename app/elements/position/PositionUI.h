#pragma once
// The pad of a position element: the element's pixel size fitted into the pad as a framed
// canvas, with the point drawn as an 8 x 8 square on it. A press or drag puts the point under
// the pointer (clamped to the canvas) through the element's positionUIUpdated. A right press,
// or a press with Control held, opens the node menu: "Disable Data Sources", a separator,
// then the main address space's nodes; choosing a node binds both axes to its x and y
// children.
//
// The pad does not redraw when the point changes: the UI-item render pass
// (_renderAllPositionUIs) asks each live pad whose element changed since its last drawing for
// one redisplay on the main thread. The element is held weakly; a pad whose element is gone
// ignores the mouse. Main thread, but for the render pass.

#include <atomic>
#include <optional>
#include <string>

#include "app/elements/position/PositionElement.h"
#include "app/foundation/menus/KXMenuRep.h"
#include "platform/ui/View.h"

class PositionUI : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<PositionUI> initWithFrame(const gfx::Rect& frame, const Ref<PositionElement>& element);
    void prepareToBeDeleted() override;

    Ref<PositionElement> posElement() const { return element_.lock(); }
    // The element's size fitted into the bounds (empty without an element or a size).
    gfx::Rect canvasRect() const;
    // The point's square in the bounds.
    gfx::Rect pointRect() const;
    // The normalised point a press at a point of the bounds gives, clamped to 0...1; none while
    // the canvas is empty.
    std::optional<gfx::Point> pointForLocation(gfx::Point location) const;
    // The context menu as it opens (a model; the platform menu is made from it).
    Ref<KXMenuRep> makeContextMenu();
    // The node menu's choice: an address, or none for its clearing item.
    void oscNodeChosen(const std::optional<std::string>& address);
    void disableItemChosen();

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void rightMouseDown(const ui::Event& e) override;

    // Queues a redisplay of every live pad whose element changed since it was drawn.
    static void _renderAllPositionUIs();
    // The pads now alive (for the render pass and tests).
    static size_t livePadCount();

protected:
    explicit PositionUI(const gfx::Rect& frame) : ui::View(frame) {}

private:
    void track(const ui::Event& e);
    void openContextualMenu(const ui::Event& e);
    bool needsRender() const;

    WeakRef<PositionElement> element_;
    std::atomic<uint64_t> drawnChange_{~uint64_t(0)};
    std::atomic<bool> displayQueued_{false};
};
