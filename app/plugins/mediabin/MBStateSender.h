#pragma once
// Lights a controller's pads with the clip states of a media bin's row receivers: for each row
// receiver learnt from a MIDI note or an OSC address, the templates of its clip's state go out
// through one data sender (MIDI note-ons whose velocity is the template's number, or OSC
// messages to the receiver's own address plus the template's key path). Choosing an output
// loads the templates for that device.
//
// Updates come from the grid's render pass and its drawing on any thread; they run one at a
// time. Templates are read and edited under their lock.

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/control/senders/DataSender.h"

class KXNodeReceiver;

// Clip states, one per row receiver.
enum : int32_t {
    kClipStateEmpty = 0,
    kClipStateReady = 1,
    kClipStateQueued = 2,
    kClipStatePlayingElsewhere = 3,
    kClipStatePlayingHere = 4,
};

struct MBStateSenderTemplate {
    int64_t clipState = 0;
    double number = 0;       // integer and float templates; MIDI: the velocity
    int64_t senderType = 2;  // 2 integer, 4 float, 8 string
    std::string keyPath;     // OSC: appended to the receiver's address
    std::string stringValue;

    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);
};

class MBStateSender : public Object, public DataSenderDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<MBStateSender> make();
    // Five templates, states 0 to 4, by the MIDI destination's name.
    static std::vector<MBStateSenderTemplate> defaultsForMIDIDeviceNamed(const std::string& name);
    static std::vector<MBStateSenderTemplate> defaultsForOSC();
    // (channel index, number) of a MIDI source path such as "/MIDI/Pad/ch. 1/note [36]": (0, 36);
    // (-1, -1) for what names neither.
    static std::pair<double, double> coordinatesForSrcString(const std::string& src);

    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }
    Value createSnapshot() const;
    // "templates", when present, replaces the list.
    void loadSnapshot(const Value& snap);

    const Ref<DataSender>& dataSender() const { return dataSender_; }
    // The defaults of the current output (none for DMX or no output).
    void resetToDefault();
    std::vector<MBStateSenderTemplate> templates() const;
    void setTemplates(std::vector<MBStateSenderTemplate> templates);
    std::vector<MBStateSenderTemplate> templatesForState(int64_t state) const;
    // Two lists of one length; anything else sends nothing.
    void updateReceivers(const std::vector<Ref<KXNodeReceiver>>& receivers, const std::vector<int32_t>& states);

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag) { inspected_ = flag; }
    bool takeTablesNeedRefresh() { return tablesNeedRefresh_.exchange(false); }
    void senderDetailsChanged(const Ref<DataSender>& sender) override;

protected:
    MBStateSender() = default;

private:
    Ref<DataSender> dataSender_;
    mutable std::mutex templatesLock_;
    std::vector<MBStateSenderTemplate> templates_;
    std::mutex updateLock_;  // one update at a time
    std::atomic<bool> inspected_{false}, tablesNeedRefresh_{false};
};
