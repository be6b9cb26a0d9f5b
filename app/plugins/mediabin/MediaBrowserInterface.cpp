// The media bin's window content: the clip grid in a scroll view that fills the panel.

#include "app/plugins/mediabin/MediaBrowser.h"
#include "platform/ui/InterfaceRegistry.h"
#include "platform/ui/ScrollView.h"

JEXO_REGISTER_INTERFACE(MediaBrowser, [](const Ref<Object>& owner) -> std::vector<Ref<Object>> {
    auto bin = std::dynamic_pointer_cast<MediaBrowser>(owner);
    if (!bin) return {};
    const gfx::Rect frame(0, 0, 400, 300);
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    Ref<ui::ScrollView> scroll = ui::ScrollView::initWithFrame(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    Ref<MediaBrowserTriggerView> grid = MediaBrowserTriggerView::initWithFrame(gfx::Rect(0, 0, 385, 300));
    grid->setAutoresizingMask(ui::kViewWidthSizable);
    scroll->setDocumentView(grid);
    content->addSubview(scroll);
    bin->setContentView(content);
    bin->setTriggerView(grid);
    return {content};
})
