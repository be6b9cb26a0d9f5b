#pragma once
// A per-button preset: the button's local snapshot and the bit set of what a trigger restores
// (1 the state, 2 the data senders, 4 the receivers).

#include "app/uiobjects/base/KXUIObjectPreset.h"

class ButtonUIObjectPreset : public KXUIObjectPreset {
    friend struct ::ObjectFactory;

public:
    enum : int32_t { kRestoreState = 1, kRestoreSenders = 2, kRestoreReceivers = 4, kRestoreAll = 7 };

    static Ref<ButtonUIObjectPreset> createWithObject(const Ref<KXUIObject>& item);

    // The base keys plus "prstUpdFl2" when the flag is not 7.
    Value createSnapshot() override;
    // Reads "prstUpdFl2", else the older "prstUpdFl" plus 4 (older presets always restored
    // their receivers), else 7.
    void loadSnapshot(const Value& snap) override;
    void setSnap(const Value& snap) override;

    int32_t presetUpdateFlag() const { return presetUpdateFlag_.load(); }
    void setPresetUpdateFlag(int32_t flag);

    // The button preset inspector; inspecting a button preset shows it there, then its trigger
    // receiver in the receiver inspector.
    static ReceiverInspectorSlot& buttonPresetInspector();
    void inspectThroughClass() override;
    void uninspectThroughClass() override;

protected:
    ButtonUIObjectPreset() = default;

private:
    std::atomic<int32_t> presetUpdateFlag_{kRestoreAll};
};
