#pragma once
// A row receiver of the clip grid: a boolean receiver that also names the layer its cell
// triggers onto (empty: the bin's target) and can learn its MIDI source from notes only.
// The grid's learning controls offer one more kind than the other receivers: by index, all,
// MIDI, MIDI notes only, OSC, DMX, key, button.

#include <atomic>
#include <string>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "platform/foundation/LockedValue.h"

namespace mbtrigger {
inline constexpr const char* kDetectKindTitles[] = {"All", "MIDI", "MIDI Notes", "OSC", "DMX", "Key", "Button"};
inline constexpr long kDetectMIDINotesOnly = 2;
}  // namespace mbtrigger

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
    // Learns from the next MIDI note: controllers, other MIDI messages and OSC pass unlearnt.
    void startMIDIDetectNotesOnly();
    // Starts learning the kind at that index of kDetectKindTitles; false (nothing started)
    // for an index outside it.
    bool startTriggerDetect(long kind);
    void midiDetectNotification(const Notification& note) override;

protected:
    MBTriggerReceiver() = default;

private:
    LockedValue<std::string> layerName_;
    std::atomic<bool> detectNotesOnly_{false};
};
