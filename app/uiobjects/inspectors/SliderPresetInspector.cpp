#include "app/uiobjects/inspectors/SliderPresetInspector.h"

#include "app/control/inspectors/InspectorSlotHook.h"
#include "app/foundation/chains/ObjectChainObjectView.h"
#include "app/foundation/inspectors/InspectorChainManager.h"

SliderPresetInspector::SliderPresetInspector() : MarkingInspector(false) { setName("Slider Preset Inspector"); }

Ref<SliderPresetInspector> SliderPresetInspector::make() { return makeElement<SliderPresetInspector>(); }

Ref<SliderPresetInspector> SliderPresetInspector::install() {
    static Ref<SliderPresetInspector> instance = [] {
        auto i = make();
        InspectorChainManager::registerInspectorObject(i);
        SliderUIObjectPreset::sliderPresetInspector().set(
            std::make_shared<InspectorSlotHook<SliderPresetInspector>>(i));
        return i;
    }();
    return instance;
}

void SliderPresetInspector::markInspected(const Ref<Object>& object, bool inspected) {
    if (auto p = std::dynamic_pointer_cast<KXUIObjectPreset>(object)) p->setInspected(inspected);
}

Ref<SliderUIObjectPreset> SliderPresetInspector::inspectedPreset() const {
    return std::dynamic_pointer_cast<SliderUIObjectPreset>(firstInspectedObject());
}

bool SliderPresetInspector::refresh() {
    if (deleted()) return false;
    const bool result = InspectorObject::refresh();
    auto preset = inspectedPreset();
    if (!preset) return result;
    const int32_t flag = preset->presetUpdateFlag();
    for (int row = 0; row < kRows; ++row)
        if (presetRestoreMatrix[row])
            presetRestoreMatrix[row]->setState((flag & kRowBits[row]) ? ui::ControlState::On : ui::ControlState::Off);
    auto show = [](const Ref<ui::TextField>& field, const std::optional<std::string>& text) {
        if (field) field->setStringValue(text.value_or(""));
    };
    show(envField, preset->envStringForInspector());
    show(valField, preset->valStringForInspector());
    show(sendingField, preset->sendingStringForInspector());
    show(marksField, preset->marksStringForInspector());
    show(rcvField, preset->receivingStringForInspector());
    const std::string name = preset->presetName();
    if (auto view = std::dynamic_pointer_cast<ObjectChainObjectView>(objectView()))
        view->setRightJustifiedStringTitle(name.empty() ? std::string() : "(" + name + ")");
    return result;
}

void SliderPresetInspector::matrixUsed(Object*) {
    auto preset = inspectedPreset();
    if (!preset) return;
    int32_t flag = 0;
    for (int row = 0; row < kRows; ++row)
        if (presetRestoreMatrix[row] && presetRestoreMatrix[row]->state() == ui::ControlState::On)
            flag += kRowBits[row];
    preset->setPresetUpdateFlag(flag);
}
