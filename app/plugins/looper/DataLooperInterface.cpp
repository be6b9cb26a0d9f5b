// The data looper's window content (the strip of its local presets along the top, the looper's
// view under it), and the editor of the looper colours in the colour preferences.

#include "app/elements/presets/LocalPresetUIObjectControl.h"
#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/plugins/looper/DataLooperColors.h"
#include "app/plugins/looper/DataLooperViews.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildPanel(const Ref<Object>& owner) {
    auto looper = std::dynamic_pointer_cast<DataLooper>(owner);
    if (!looper) return {};
    Ref<DataLooperPanel> panel = DataLooperPanel::make(looper, gfx::Rect(0, 0, 420, 260));
    panel->glView()->setAutoresizingMask(ui::kViewWidthSizable | ui::kViewHeightSizable);
    WeakRef<DataLooperPanel> weak = panel;
    looper->setPanelRefresh([weak] {
        if (auto p = weak.lock()) p->refresh();
    });
    Ref<ui::View> content = ui::View::initWithFrame(gfx::Rect(0, 0, 420, 284));
    content->addSubview(panel->glView());
    looper->setPresetStrip(LocalPresetUIObjectControl::stripAlongTheTopOf(content, looper->localPresetControl()));
    looper->setContentView(content);
    looper->setPanel(panel);
    return {panel, content};
}

std::vector<Ref<Object>> buildColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(DataLooper, buildPanel)
JEXO_REGISTER_INTERFACE(DLColorManager, buildColorEditor)
