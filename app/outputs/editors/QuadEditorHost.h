#pragma once
// What a corner-pin editor model asks of the view that shows it: its frame and visible part
// (for the fit and the zoom), its modifier keys, redraws, zoom and autoscroll. An editor
// without a host works in its target's own units.

#include <cstdint>

#include "platform/foundation/Geometry.h"

class QuadEditorHost {
public:
    virtual ~QuadEditorHost() = default;
    virtual gfx::Size editorFrameSize() const = 0;
    virtual gfx::Rect editorBounds() const = 0;
    // The visible part of the view inside its scroll view; the zero rect without one.
    virtual gfx::Rect editorVisibleRect() const = 0;
    virtual uint32_t editorModifierFlags() const = 0;
    virtual void editorNeedsRender() = 0;
    // Resizes the view for the zoom and keeps the visible centre (main thread).
    virtual void editorPushZoom(float zoom) = 0;
    virtual void editorAutoscroll() {}
};
