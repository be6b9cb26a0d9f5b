#pragma once
// The inspector of one button preset ("Button Preset Inspector"): three switches for the
// parts a trigger restores - top to bottom the state (1), the data senders (2) and the
// receivers (4) - each beside the text of that part of the stored state, and the preset's name
// in the title bar. Main thread.

#include "app/uiobjects/button/ButtonUIObjectPreset.h"
#include "app/uiobjects/inspectors/PresetRestoreInspector.h"

class ButtonPresetInspector : public PresetRestoreInspector<ButtonPresetInspector, ButtonUIObjectPreset, 3> {
public:
    static constexpr int32_t kRowBits[kRows] = {1, 2, 4};

    static Ref<ButtonPresetInspector> make();
    static Ref<ButtonPresetInspector> install();
    static std::vector<Ref<Object>> build(const Ref<Object>& owner);

    static std::array<std::optional<std::string>, kRows> texts(const ButtonUIObjectPreset& p);
    std::array<Ref<ui::TextField>*, kRows> textFields() { return {&valField, &sendingField, &rcvField}; }

    // Outlets.
    Ref<ui::TextField> valField, sendingField, rcvField;

protected:
    ButtonPresetInspector() : PresetRestoreInspector("Button Preset Inspector") {}
    friend struct ::ObjectFactory;
};
