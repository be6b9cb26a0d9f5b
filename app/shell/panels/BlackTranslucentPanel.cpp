/*
 * Builds the panel once the shared application has been asked for, and marks it non-opaque so that
 * what lies behind can show through.
 */
#include "app/shell/panels/BlackTranslucentPanel.h"

#include "platform/ui/Application.h"
#include "platform/ui/Color.h"

Ref<BlackTranslucentPanel> BlackTranslucentPanel::initWithContentRect(const gfx::Rect& contentRect, unsigned) {
    ui::Application::sharedApplication();
    auto panel = makeObject<BlackTranslucentPanel>(contentRect);
    panel->setBackgroundColor(ui::Color::deviceRGB(0, 0, 0, 0.9));
    panel->setOpaque(false);
    panel->setHasShadow(false);
    return panel;
}
