/*
 * Gives the shared preset inspector its five slider rows with their titles and texts, and installs
 * it in the slider presets' slot.
 */
#include "app/uiobjects/inspectors/SliderPresetInspector.h"

#include "platform/ui/InterfaceRegistry.h"

Ref<SliderPresetInspector> SliderPresetInspector::make() { return makeElement<SliderPresetInspector>(); }

Ref<SliderPresetInspector> SliderPresetInspector::install() {
    return PresetRestoreInspector::install(SliderUIObjectPreset::sliderPresetInspector());
}

std::array<std::optional<std::string>, SliderPresetInspector::kRows> SliderPresetInspector::texts(
    const SliderUIObjectPreset& p) {
    // Row order, not bit order: the envelope comes first with bit 16, so a flag of 17 switches on
    // the first two rows.
    return {p.envStringForInspector(), p.valStringForInspector(), p.sendingStringForInspector(),
            p.marksStringForInspector(), p.receivingStringForInspector()};
}

std::vector<Ref<Object>> SliderPresetInspector::build(const Ref<Object>& owner) {
    return buildPane(owner, {"Envelope", "Value", "Sending", "Marks", "Receiving"});
}

JEXO_REGISTER_INTERFACE(SliderPresetInspector, SliderPresetInspector::build)
