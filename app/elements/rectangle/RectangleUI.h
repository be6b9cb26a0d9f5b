#pragma once
// The preview of a rectangle element: the element's canvas fitted into the view ("Fit") in
// the theme's frame colour, with the rectangle cut out of it in the background colour and the
// canvas edge outlined over it. Display only. It does not redraw on every change: the UI-item
// render pass (_renderAllRectangleUIs) asks each live preview whose element changed since it
// last drew to redraw on the main thread. The element is held weakly. Main thread, but for the
// render pass.

#include <atomic>

#include "app/elements/rectangle/RectangleElement.h"
#include "platform/ui/View.h"

class RectangleUI : public ui::View {
    friend struct ::ObjectFactory;

public:
    static Ref<RectangleUI> initWithFrame(const gfx::Rect& frame, const Ref<RectangleElement>& element);
    void prepareToBeDeleted() override;
    Ref<RectangleElement> rectElement() const { return element_.lock(); }

    // Where the canvas and the rectangle lie in bounds: the canvas fitted, the rectangle in the
    // same transform. Empty rectangles for a canvas that does not fit.
    struct Geometry {
        gfx::Rect canvas, rect;
    };
    static Geometry geometryFor(const gfx::Rect& bounds, gfx::Size canvas, const gfx::Rect& pixels);

    void drawRect(const gfx::Rect& dirty, gfx::Context& ctx) override;
    // Whether the element changed since the last draw (any thread).
    bool needsRender() const;
    // The render pass over every live preview (the UI-item render loop's thread).
    static void _renderAllRectangleUIs();

protected:
    explicit RectangleUI(const gfx::Rect& frame) : ui::View(frame) {}

private:
    WeakRef<RectangleElement> element_;
    std::atomic<uint64_t> drawn_{~uint64_t(0)};
};
