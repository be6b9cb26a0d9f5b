// The data looper's window content, and the editor of the looper colours in the colour
// preferences.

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
    looper->setContentView(panel->glView());
    looper->setPanel(panel);
    return {panel};
}

std::vector<Ref<Object>> buildColorEditor(const Ref<Object>& owner) { return coloreditor::build(owner); }
}  // namespace

JEXO_REGISTER_INTERFACE(DataLooper, buildPanel)
JEXO_REGISTER_INTERFACE(DLColorManager, buildColorEditor)
