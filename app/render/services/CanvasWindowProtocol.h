#pragma once
// What an output window model asks of the window it opens: placement, level, ordering, one
// draw of its view per refresh, the tap its view shows, and detaching the view at close. The
// window system side (app/outputs) implements it and loads it through
// CanvasWindowPtr::windowLoader.

#include <optional>
#include <string>

#include "platform/foundation/Geometry.h"

class CanvasWindowProtocol {
public:
    virtual ~CanvasWindowProtocol() = default;
    virtual void setWindowFrame(const gfx::Rect& frame) = 0;
    virtual gfx::Rect windowFrame() const = 0;
    virtual void setWindowLevel(int level) = 0;
    // makeKey: also makes the window key (the main screen of a full-screen display).
    virtual void orderWindowFront(bool makeKey) = 0;
    virtual void orderWindowOut() = 0;
    // The view's draw for this refresh (display-link thread); true when a frame was drawn.
    virtual bool drawView() = 0;
    // The view's tap receiver follows this name.
    virtual void setViewSourceName(const std::string& name) = 0;
    virtual void updateViewTrackingArea() = 0;
    // Clears the view's link to the model and tears the view down.
    virtual void detachView() = 0;
};
