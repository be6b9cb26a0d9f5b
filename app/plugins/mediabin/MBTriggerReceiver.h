#pragma once
// A row receiver of the clip grid: a boolean receiver that also names the layer its cell
// triggers onto (empty: the bin's target) and can learn its MIDI source from notes only.

#include <atomic>
#include <string>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "platform/foundation/LockedValue.h"

class MBTriggerReceiver : public BoolNodeReceiver {
    friend struct ::ObjectFactory;

public:
    static Ref<MBTriggerReceiver> createWithSrc(const std::string& src, bool enabled);

    // The boolean receiver's snapshot plus "layerName" when a layer is named.
    Value createSnapshot() override;
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

    std::string layerName() const { return layerName_.get(); }
    void setLayerName(const std::string& name) { layerName_.set(name); }
    bool detectNotesOnly() const { return detectNotesOnly_.load(); }

    void startMIDIDetect();
    void startMIDIDetectNotesOnly();
    void midiDetectNotification(const Notification& note) override;

protected:
    MBTriggerReceiver() = default;

private:
    LockedValue<std::string> layerName_;
    std::atomic<bool> detectNotesOnly_{false};
};
