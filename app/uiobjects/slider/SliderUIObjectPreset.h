#pragma once
// A per-slider preset: the slider's local snapshot and a mask of the parts a trigger
// restores (1 value and curve, 2 data senders, 4 marks, 8 receivers, 16 envelope).

#include "app/uiobjects/base/KXUIObjectPreset.h"

class SliderUIObject;

class SliderUIObjectPreset : public KXUIObjectPreset {
    friend struct ::ObjectFactory;

public:
    static Ref<SliderUIObjectPreset> createWithObject(const Ref<KXUIObject>& item);

    // The base keys plus "prstUpdFl3" when the mask is not 31.
    Value createSnapshot() override;
    // Reads "prstUpdFl3", the older "prstUpdFl2" (plus 16) or "prstUpdFl" (plus 24); 31 without.
    void loadSnapshot(const Value& snap) override;
    void setSnap(const Value& snap) override;

    int32_t presetUpdateFlag() const { return presetUpdateFlag_.load(); }
    void setPresetUpdateFlag(int32_t mask);

    // Inspector texts; nullopt without a stored snapshot.
    std::optional<std::string> envStringForInspector() const;
    std::optional<std::string> marksStringForInspector() const;

    // The slider preset inspector; inspecting a slider preset shows it there, then in the
    // generic preset inspector.
    static ReceiverInspectorSlot& sliderPresetInspector();
    void inspectThroughClass() override;
    void uninspectThroughClass() override;

protected:
    SliderUIObjectPreset() = default;

private:
    std::atomic<int32_t> presetUpdateFlag_{31};
};
