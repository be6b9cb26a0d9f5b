// The control surface's window content: the canvas's view in a scroll view, the preset strip
// along the top.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/plugins/controlsurface/ControlSurface.h"
#include "app/plugins/controlsurface/ControlSurfaceMenu.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    // An owner of another class gives an empty list, so no views are built for it.
    auto surface = std::dynamic_pointer_cast<ControlSurface>(owner);
    if (!surface) return {};
    const gfx::Rect frame(0, 0, 480, 320);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // The scroll view is 296 of the content's 320 points high, which leaves 24 points for the
    // preset strip.
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height() - 24));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    // The canvas is as wide as the scroll view's content area, not its frame, and that width is
    // read after the scroller settings that can change it.
    Ref<UIBuilderView> canvas =
        UIBuilderView::initWithPanel(surface->controlSurfaceView(), scroll->contentSize().width);
    controlsurfacemenu::install(canvas, surface->controlSurfaceView());
    scroll->setDocumentView(canvas);
    content->addSubview(scroll);
    LocalPresetUIObjectControl::stripAlongTheTopOf(content, surface->localPresetItem());
    surface->setContentView(content);
    // The window opens at 480 by 320 and can shrink to half of that each way.
    surface->setDefaultViewSize(frame.size);
    surface->setMinViewSize(gfx::Size{240, 160});
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(ControlSurface, buildPanel)
