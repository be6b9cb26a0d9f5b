// The OSCQuery client's window content: its panel's view in a scroll view, the preset strip
// along the top.

#include "app/effects/views/UIBuilderView.h"
#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/oscquery/client/OSCQueryClient.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

namespace {
// An owner of another class gets no views at all.
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto client = std::dynamic_pointer_cast<OSCQueryClient>(owner);
    if (!client) return {};
    const gfx::Rect frame(0, 0, 360, 420);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    // Of the 420 points of height the scroll view gets 396; the 24 left over are the strip's.
    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, 0, frame.width(), frame.height() - 24));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    // The width is read after the scroller has been set up, so the panel is made as wide as the
    // scroll view's content area and not as the window.
    scroll->setDocumentView(UIBuilderView::initWithPanel(client->clientView(), scroll->contentSize().width));
    content->addSubview(scroll);
    LocalPresetUIObjectControl::stripAlongTheTopOf(content, client->localPresetItem());
    client->setContentView(content);
    client->setDefaultViewSize(frame.size);
    client->setMinViewSize(gfx::Size{240, 160});
    return {content};
}
}  // namespace

JEXO_REGISTER_INTERFACE(OSCQueryClient, buildPanel)
