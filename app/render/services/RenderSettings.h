#pragma once
// The process-wide render settings: whether a display drives the render ("displayDrivenRenderer"),
// double-buffered output windows, effects on repeated frames, the default canvas rate and size, and
// the skipped canvas render. The canvas reads them from the user defaults when it is made; the
// rendering preferences and the output setup change them at run time. Each one is an atomic, so
// reading and setting are safe on any thread.

#include "platform/foundation/Geometry.h"

class UserDefaults;

struct RenderSettings {
    static bool displayDrivenRenderer();
    static void setDisplayDrivenRenderer(bool flag);
    static bool doubleBufferedOutputs();
    static void setDoubleBufferedOutputs(bool flag);
    static bool applyFXToDuplicateFrames();
    static void setApplyFXToDuplicateFrames(bool flag);
    // Finite rates above 0 only; anything else keeps the old value.
    static float defaultCanvasFPS();
    static bool setDefaultCanvasFPS(double fps);
    static gfx::Size defaultCanvasSize();
    static bool skipCanvasRenderFlag();
    static void setSkipCanvasRenderFlag(bool flag);

    // Everything but the skip flag, from the user defaults.
    static void readSettings(UserDefaults& defaults);
};
