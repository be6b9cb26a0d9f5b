#pragma once
// The offscreen window system for fuzz targets that make panels.
#include <cstdlib>

#include "platform/ui/Application.h"

inline void startOffscreenApplication(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Kept for the process: tearing Qt's application down in static destruction crashes.
    static auto* app = new Ref<ui::Application>(ui::Application::initialize(*argc, *argv));
    (void)app;
}
