/*
 * Stands in for both ends of the control model, so a test can feed a receiver or an echo and read
 * back what came out. A test builds input with message(), f() and d(), polls with waitFor() when
 * the effect lands on another thread, and then reads the vectors a fake has filled. Callbacks
 * write those vectors under the fake's own mutex, since they may run on other threads than the
 * test's. Settings such as marks, fps and the ranges are plain fields, to be set before other
 * threads use the fake.
 */
#pragma once
// Fakes for the control model's tests: a slider model that records what reaches it, echo
// outputs that record what is sent, and unique paths in the main address space.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control/ground/EchoOutputs.h"
#include "app/control/ground/SliderModelProtocol.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "tests/support/UniquePath.h"

namespace controltest {

using testenv::uniquePath;

inline Ref<OSCMessage> message(const std::string& address, std::initializer_list<OSCValue> values) {
    auto msg = OSCMessage::createWithAddress(address);
    for (const auto& v : values) msg->addValue(v);
    return msg;
}

inline OSCValue f(double v) { return OSCValue::createWithFloat(static_cast<float>(v)); }
inline OSCValue d(double v) { return OSCValue::createWithDouble(v); }

// Waits (bounded) until pred holds.
template <class Pred>
bool waitFor(Pred pred, double seconds = 5) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it runs at least once even with zero
    // seconds; one that blocks isn't cut short.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A decimal-receiver delegate that is a slider model (envelope, range, marks) unless told
// otherwise; it records the values and calls it gets.
class FakeSlider : public Object, public FloatReceiverDelegateProtocol, public SliderModelProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<FakeSlider> make(double minRange = 0, double maxRange = 1) {
        auto s = makeObject<FakeSlider>(minRange, maxRange);
        // Makes the fake visible to code that walks the shared slider array; an object built by
        // makeObject alone would be missing there.
        SliderModelProtocol::sliderArray()->lockAddObject(s);
        return s;
    }

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) override {
        return path.find("refused") == std::string::npos;
    }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { enableChanges++; }
    // Records the value and the calling thread under one lock, so values[i] and threads[i] belong
    // to the same call. The value isn't copied to current, so value() and doubleValue() don't
    // follow what the receiver delivers.
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        std::lock_guard lk(lock);
        values.push_back(v);
        threads.push_back(std::this_thread::get_id());
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>& node) override {
        std::lock_guard lk(lock);
        renames.push_back(node->fullName());
    }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override { deletions++; }
    bool hasDoubleValue() const override { return true; }
    double doubleValue() const override { return current.load(); }
    bool hasConvertRangedToVal() const override { return true; }
    bool hasConvertValToRanged() const override { return true; }
    bool hasSMPTEFPS() const override { return fps > 0; }
    double SMPTEFPS() const override { return fps; }

    // SliderModelProtocol
    double value() const override { return current.load(); }
    double minEnv() const override { return envMin; }
    double maxEnv() const override { return envMax; }
    // Maps the range onto 0..1 without clamping: in 10..20, 15 gives 0.5 and 25 gives 1.5. The two
    // ends must differ, or this divides by zero.
    double convertRangedToVal(double r) const override { return (r - minRange) / (maxRange - minRange); }
    double convertValToRanged(double n) const override { return minRange + n * (maxRange - minRange); }
    std::vector<double> markValues() const override { return marks; }
    // Marks are in ranged units, while n and proximity are normalised. With range 0..10, marks 2
    // and 5, n 0.45 and proximity 0.1, mark 2 is 0.25 away and drops out, mark 5 is 0.05 away, and
    // the result is 5, not 0.5. On a tie the earlier mark wins; no mark in reach gives nullopt.
    std::optional<double> findMarkClosestToVal(double n, double proximity) const override {
        std::optional<double> best;
        for (double m : marks) {
            double dist = std::abs(convertRangedToVal(m) - n);
            if (dist <= proximity && (!best || dist < std::abs(convertRangedToVal(*best) - n))) best = m;
        }
        return best;
    }
    void evalSmoothing() override { smoothingSteps++; }
    bool softTakeoverFlag() const override { return takeover; }
    void setSoftTakeoverFlag(bool flag) override {
        // Stored before the tick work is announced, so hasTickWork() already answers true when the
        // ticking side asks. Clearing the flag announces nothing.
        takeover = flag;
        if (flag) tickWorkStarted(std::dynamic_pointer_cast<FakeSlider>(weak_from_this().lock()));
    }
    bool hasTickWork() const override { return takeover; }
    int64_t enabledReceiverSrcMask() const override { return srcMask; }
    double lastReceivedMIDIOSCValue() const override { return lastHardware; }
    double lastReceivedDSValue() const override { return lastDS; }
    // Moves the slider itself: current changes here, and setValues keeps these writes apart from
    // the received values. The second argument is ignored.
    void setFloatValueAndOutput(double v, bool) override {
        current = v;
        std::lock_guard lk(lock);
        setValues.push_back(v);
    }

    std::vector<double> received() {
        std::lock_guard lk(lock);
        return values;
    }
    // Leaves setValues and the atomic counters as they are, so a test that reuses the fake
    // compares those with an earlier reading.
    void clear() {
        std::lock_guard lk(lock);
        values.clear();
        threads.clear();
        renames.clear();
    }

    // Guards the four vectors below. A test that reads them directly while callbacks may still run
    // must hold it; received() does so and returns a copy.
    std::mutex lock;
    std::vector<double> values, setValues;
    std::vector<std::thread::id> threads;
    std::vector<std::string> renames;
    std::atomic<int> enableChanges{0}, deletions{0}, smoothingSteps{0};
    std::atomic<double> current{0.5};
    double envMin = 0, envMax = 1;
    double minRange, maxRange;
    double fps = 0;
    std::vector<double> marks;
    std::atomic<bool> takeover{false};
    // All bits set, so no source is masked out until a test narrows it.
    int64_t srcMask = -1;
    double lastHardware = -1, lastDS = -1;

protected:
    FakeSlider(double lo, double hi) : minRange(lo), maxRange(hi) {}
};

// A delegate that is not a slider: never scaled, no conversions.
class PlainFloatDelegate : public Object, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<PlainFloatDelegate> make() { return makeObject<PlainFloatDelegate>(); }
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double v) override {
        std::lock_guard lk(lock);
        values.push_back(v);
    }
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    std::mutex lock;
    std::vector<double> values;

protected:
    PlainFloatDelegate() = default;
};

class RecordingOSCOut : public OSCOutPort {
    friend struct ::ObjectFactory;

public:
    static Ref<RecordingOSCOut> make(const std::string& label) { return makeObject<RecordingOSCOut>(label); }
    // Keeps the reference instead of transmitting, and reports success. The list shares the
    // message with the sender, so a later change to it would show here too.
    bool sendThisMessage(const Ref<OSCMessage>& msg) override {
        std::lock_guard lk(lock);
        sent.push_back(msg);
        return true;
    }
    std::mutex lock;
    std::vector<Ref<OSCMessage>> sent;

protected:
    explicit RecordingOSCOut(const std::string& label) : OSCOutPort(label, "127.0.0.1", 9000) {}
};

class RecordingMIDIDest : public MIDIEchoDestination {
    friend struct ::ObjectFactory;

public:
    static Ref<RecordingMIDIDest> make(const std::string& name) { return makeObject<RecordingMIDIDest>(name); }
    std::string fullName() const override { return name; }
    void sendMsg(const MIDIEchoMessage& msg) override {
        std::lock_guard lk(lock);
        sent.push_back(msg);
    }
    std::string name;
    std::mutex lock;
    std::vector<MIDIEchoMessage> sent;

protected:
    explicit RecordingMIDIDest(std::string n) : name(std::move(n)) {}
};

// One MIDI destination "Dev Out" (short name "Out") echoing the source "Dev In", and one OSC
// output "Port A" for senders on 127.0.0.1:7000. Installed while it lives.
class FakeEchoOutputs : public EchoOutputs {
public:
    FakeEchoOutputs() : midi(RecordingMIDIDest::make("Dev Out")), osc(RecordingOSCOut::make("Port A")) {}
    std::string defaultEchoDestNameForSrcNamed(const std::string& src) override {
        return src == "Dev In" ? "Dev Out" : "";
    }
    Ref<MIDIEchoDestination> findDestNodeNamed(const std::string& name) override {
        return name == "Out" && midiPresent ? midi : nullptr;
    }
    Ref<MIDIEchoDestination> findDestNodeWithFullName(const std::string& name) override {
        return name == "Dev Out" && midiPresent ? midi : nullptr;
    }
    std::string defaultEchoLabelForRawAddress(uint32_t address, uint16_t port) override {
        // The address is one number with the first octet in the top byte (0x7F is 127). Address
        // and port must both match; an empty label finds no output.
        return address == 0x7F000001 && port == 7000 ? "Port A" : "";
    }
    Ref<OSCOutPort> findOutputWithLabel(const std::string& label) override {
        return label == "Port A" && oscPresent ? osc : nullptr;
    }
    Ref<RecordingMIDIDest> midi;
    Ref<RecordingOSCOut> osc;
    // Clearing one of these makes its lookups return null while the default names are still handed
    // out, as when a known device is unplugged. Atomic, so a test can flip them while other
    // threads look up outputs.
    std::atomic<bool> midiPresent{true}, oscPresent{true};
};

}  // namespace controltest
