#pragma once
// The inspector of one slider preset ("Slider Preset Inspector"): five switches for the parts a
// trigger restores - top to bottom the envelope (16), the value (1), the data senders (2), the
// marks (4) and the receivers (8) - each beside the text of that part of the stored state, and
// the preset's name in the title bar. Main thread.

#include "app/uiobjects/inspectors/PresetRestoreInspector.h"
#include "app/uiobjects/slider/SliderUIObjectPreset.h"

class SliderPresetInspector : public PresetRestoreInspector<SliderPresetInspector, SliderUIObjectPreset, 5> {
public:
    static constexpr int32_t kRowBits[kRows] = {16, 1, 2, 4, 8};

    static Ref<SliderPresetInspector> make();
    static Ref<SliderPresetInspector> install();
    static std::vector<Ref<Object>> build(const Ref<Object>& owner);

    static std::array<std::optional<std::string>, kRows> texts(const SliderUIObjectPreset& p);
    std::array<Ref<ui::TextField>*, kRows> textFields() {
        return {&envField, &valField, &sendingField, &marksField, &rcvField};
    }

    // Outlets.
    Ref<ui::TextField> envField, valField, sendingField, marksField, rcvField;

protected:
    SliderPresetInspector() : PresetRestoreInspector("Slider Preset Inspector") {}
    friend struct ::ObjectFactory;
};
