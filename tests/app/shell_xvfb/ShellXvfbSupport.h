#pragma once
// Driving the shell's windows in the xvfb tests: clicks as synthetic mouse events, and a launched
// application with an empty canvas.

#include "app/render/canvas/CanvasControl.h"
#include "app/shell/startup/AppController.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/uitoolbox/KXSprite.h"

namespace shellxvfb {
// A left click (or a double click) at a point of a view in its window.
inline void click(ui::Window& window, const ui::View& view, gfx::Point inView, int count = 1) {
    const gfx::Point at = view.convertPointToView(inView, nullptr);
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseDown, at, 0, count));
    window.sendEvent(ui::Event::mouseEvent(ui::EventType::LeftMouseUp, at, 0, count));
}

inline void clickSprite(ui::Window& window, const ui::View& view, const KXSprite& sprite) {
    click(window, view, {sprite.rect().midX(), sprite.rect().midY()});
}

// The application launched, without the layers an earlier test left.
inline Ref<AppController> launchWithNoLayers() {
    Ref<AppController> c = AppController::init();
    c->applicationDidFinishLaunching();
    canvascontrol::deleteAllLayers();
    return c;
}
}  // namespace shellxvfb
