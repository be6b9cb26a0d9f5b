#pragma once
// The canvas defaults of the user defaults, read and checked in one place: "defaultCanvasWidth"
// and "defaultCanvasHeight" (1 ... 16384 each, else 1280 x 720) and "defaultCanvasFPS" (finite,
// above 0, at most 1000, else 30). A value that is present but refused is logged.

#include "platform/foundation/Geometry.h"

class UserDefaults;

struct CanvasDefaults {
    static constexpr gfx::Size kFallbackSize{1280, 720};
    static constexpr float kFallbackFPS = 30.0f;

    gfx::Size size = kFallbackSize;
    float fps = kFallbackFPS;
    bool fpsGiven = false;  // a usable "defaultCanvasFPS" was stored

    static CanvasDefaults read(UserDefaults& defaults);
    // The standard defaults as they were when first asked for (read once per process).
    static const CanvasDefaults& atStart();

    static bool validRate(double fps);
    static bool validSize(gfx::Size size);
};
