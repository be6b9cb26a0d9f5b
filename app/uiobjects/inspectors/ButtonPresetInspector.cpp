/*
 * Fills the three-row preset inspector for buttons with its row titles and texts, and installs it
 * in the slot that ButtonUIObjectPreset uses.
 */
#include "app/uiobjects/inspectors/ButtonPresetInspector.h"

#include "platform/ui/InterfaceRegistry.h"

Ref<ButtonPresetInspector> ButtonPresetInspector::make() { return makeElement<ButtonPresetInspector>(); }

Ref<ButtonPresetInspector> ButtonPresetInspector::install() {
    return PresetRestoreInspector::install(ButtonUIObjectPreset::buttonPresetInspector());
}

std::array<std::optional<std::string>, ButtonPresetInspector::kRows> ButtonPresetInspector::texts(
    const ButtonUIObjectPreset& p) {
    // The order must follow kRowBits and textFields(), since refresh() pairs text, switch and
    // field by row index.
    return {p.valStringForInspector(), p.sendingStringForInspector(), p.receivingStringForInspector()};
}

std::vector<Ref<Object>> ButtonPresetInspector::build(const Ref<Object>& owner) {
    return buildPane(owner, {"Value", "Sending", "Receiving"});
}

JEXO_REGISTER_INTERFACE(ButtonPresetInspector, ButtonPresetInspector::build)
