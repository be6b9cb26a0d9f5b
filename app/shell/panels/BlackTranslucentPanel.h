#pragma once
// A dark translucent borderless window (black at 0.9 alpha, no shadow); keys typed on it go
// nowhere.

#include "platform/ui/Window.h"

class BlackTranslucentPanel : public ui::Window {
    friend struct ::ObjectFactory;

public:
    // The style given is ignored: the panel is always borderless.
    static Ref<BlackTranslucentPanel> initWithContentRect(const gfx::Rect& contentRect, unsigned styleMask = 0);

    void keyDown(const ui::Event&) override {}
    void keyUp(const ui::Event&) override {}

protected:
    explicit BlackTranslucentPanel(const gfx::Rect& contentRect) : ui::Window(contentRect, ui::kBorderlessWindowMask) {}
};
