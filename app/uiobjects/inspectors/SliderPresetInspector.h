#pragma once
// The inspector of one slider preset ("Slider Preset Inspector"): five switches for the parts a
// trigger restores - top to bottom the envelope (16), the value (1), the data senders (2), the
// marks (4) and the receivers (8) - each beside the text of that part of the stored state, and
// the preset's name in the title bar. Main thread.

#include <string>

#include "app/control/inspectors/MarkingInspector.h"
#include "app/uiobjects/slider/SliderUIObjectPreset.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"

class SliderPresetInspector : public MarkingInspector {
public:
    static constexpr int kRows = 5;
    static constexpr int32_t kRowBits[kRows] = {16, 1, 2, 4, 8};

    static Ref<SliderPresetInspector> make();
    // The one inspector, made on first use, registered with the inspector chain and installed
    // in the slider presets' slot.
    static Ref<SliderPresetInspector> install();

    // Shows the first inspected preset; answers the base's result.
    bool refresh() override;
    // A switch clicked: the preset restores exactly the parts whose switches are on.
    void matrixUsed(Object* sender);
    Ref<SliderUIObjectPreset> inspectedPreset() const;

    // Outlets.
    Ref<ui::Button> presetRestoreMatrix[kRows];
    Ref<ui::TextField> envField, valField, sendingField, marksField, rcvField;

protected:
    SliderPresetInspector();
    friend struct ::ObjectFactory;
    void markInspected(const Ref<Object>& object, bool inspected) override;
};
