// The window colour editor: the family's wells and fonts and the locked button that switches
// the edited set between "locked" and "unlocked".

#include "app/foundation/chains/ColorEditorInterfaces.h"
#include "app/foundation/windows/ModularWindowContentView.h"
#include "platform/ui/InterfaceRegistry.h"

namespace {
std::vector<Ref<Object>> buildWindowColorEditor(const Ref<Object>& owner) {
    return coloreditor::build(owner, [](ColorEditorView& view) {
        view.addCheckbox("lockedButton", "Locked", [](ThemeColorManager& m) {
            if (auto* windows = dynamic_cast<ModularWindowColorManager*>(&m)) windows->stateChanged();
        });
    });
}
}  // namespace

JEXO_REGISTER_INTERFACE(ModularWindowColorManager, buildWindowColorEditor)
