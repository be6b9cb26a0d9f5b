#pragma once
// The composition plug-ins' window content: the host's controls in a scroll view above a row of
// the width and height fields, the hidden rate field and its label, and the "Refresh" button
// item on the plug-in's button model.

#include "app/effects/views/UIBuilderView.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiviews/nib/KXButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace compositionpanel {
template <class Plugin>
std::vector<Ref<Object>> build(const Ref<Object>& owner) {
    auto plugin = std::dynamic_pointer_cast<Plugin>(owner);
    if (!plugin) return {};
    const gfx::Rect frame(0, 0, 360, 280);
    constexpr double kRow = 30;
    Ref<ui::View> content = ui::View::initWithFrame(frame);
    WeakRef<Plugin> weak = plugin;
    typename Plugin::Outlets o;

    auto scroll = ui::ScrollView::initWithFrame(gfx::Rect(0, kRow, frame.width(), frame.height() - kRow));
    scroll->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    if (const auto& holder = plugin->compHolder()) {
        // The builder's view follows its rebuilds (a file loaded, a refresh).
        Ref<UIBuilderView> controls = UIBuilderView::initWithPanel(holder->uiBuilder(), scroll->contentSize().width);
        controls->setAutoresizingMask(ui::kViewWidthSizable);
        scroll->setDocumentView(controls);
    }
    content->addSubview(scroll);
    o.scrollView = scroll;

    const ui::Action fieldUsed([weak](Object* sender) {
        if (Ref<Plugin> p = weak.lock()) p->textFieldUsed(sender);
    });
    auto label = [&](const std::string& text, double x, double w) {
        Ref<ui::TextField> l = ui::TextField::labelWithString(text);
        l->setFrame(gfx::Rect(x, 7, w, 17));
        content->addSubview(l);
        return l;
    };
    auto field = [&](double x, double w) {
        Ref<ui::TextField> f = ui::TextField::initWithFrame(gfx::Rect(x, 4, w, 22));
        f->setEditable(true);
        f->setAction(fieldUsed);
        content->addSubview(f);
        return f;
    };
    label("W", 4, 14);
    o.widthField = field(20, 56);
    label("H", 82, 14);
    o.heightField = field(98, 56);
    Ref<ui::TextField> fpsLabel = label("FPS", 160, 28);
    Ref<ui::TextField> fpsField = field(190, 48);
    // The rate paces nothing yet: kept, saved and restored out of sight.
    fpsLabel->setHidden(true);
    fpsField->setEnabled(false);
    fpsField->setHidden(true);
    o.fpsLabel = fpsLabel;
    o.fpsField = fpsField;

    Ref<KXButton> refresh = KXButton::initWithFrame(gfx::Rect(frame.width() - 84, 3, 80, 24));
    refresh->deleteLocalButtonUIObject();
    plugin->refreshButton()->addView(refresh->viewLink());
    refresh->setAutoresizingMask(ui::kViewMinXMargin);
    content->addSubview(refresh);
    o.refreshButtonView = refresh;

    plugin->setOutlets(std::move(o));
    plugin->showSizeAndRate();
    plugin->setContentView(content);
    return {content};
}
}  // namespace compositionpanel
