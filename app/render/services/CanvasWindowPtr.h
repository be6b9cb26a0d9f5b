#pragma once
// One output window as its display sees it. The display opens and closes it, calls it once
// per refresh on its link thread and copies it with the display; the window model and its
// view implement these.

#include "platform/foundation/Object.h"

class CanvasDisplayPtr;

class CanvasWindowPtr : public Object {
public:
    virtual void openWindow() = 0;
    virtual void closeWindow() = 0;
    // Draws the window's view for this refresh; true when a frame was drawn.
    virtual bool displayLinkCallback() = 0;
    // The window's level while it is open (25 status, 3 floating, 1000 full screen).
    virtual void setWindowLevel(int level) = 0;
    virtual void updateTrackingArea() {}
    virtual Ref<CanvasWindowPtr> copyWindow() const = 0;
    virtual void setParentDisplay(const Ref<CanvasDisplayPtr>& display) = 0;

protected:
    CanvasWindowPtr() = default;
};
