#pragma once
// A composition input that follows a clock instead of a slider: the tempo ("BPM") or the
// position inside the current measure ("MeasurePosition") that a clock publishes below its node
// "/<clock>". A receiver listens to that node; every value it receives is kept and reported to
// the owner, which sends the last value with the next render.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "app/control/receivers/FloatNodeReceiver.h"

class VuoClockElement : public Object, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    enum class Kind { BPM, MeasurePosition };
    static constexpr const char* kDefaultClockName = "Clock";
    // changed runs on the receiving thread with the element's key.
    static Ref<VuoClockElement> createForKey(const std::string& key, Kind kind,
                                             std::function<void(const std::string&)> changed);
    void prepareToBeDeleted() override;

    const std::string& key() const { return key_; }
    Kind kind() const { return kind_; }
    std::string clockName() const;
    // Follows "/<name>/BPM" or "/<name>/MeasurePosition".
    void setClockName(const std::string& name);
    Ref<FloatNodeReceiver> receiver() const { return receiver_; }
    // The last value the receiver received.
    double lastReceivedVal() const;
    // Reports the current value as if it had just been received.
    void bang();

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    VuoClockElement() = default;

private:
    std::string key_;
    Kind kind_ = Kind::BPM;
    Ref<FloatNodeReceiver> receiver_;
    mutable std::mutex lock_;
    std::string clockName_ = kDefaultClockName;
    std::function<void(const std::string&)> changed_;
};
