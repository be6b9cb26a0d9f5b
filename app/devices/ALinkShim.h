#pragma once
// One Ableton Link peer for a clock: tempo, beat and phase shared with other programs on the
// network. The shim owns the Link instance (made at 60 BPM, disabled, with a quantum of 4
// beats) and passes Link's peer-count and tempo callbacks, which come on Link's own thread,
// to the callbacks its clock installed. Link runs threads of its own from the start; they end
// with tearDown (or the shim's end), which the clock calls when it is deleted. While the
// process runs under test or with loopback-only networking (NetAddress.h) Link is never
// enabled: it would announce itself by multicast.
//
// The tempo and beat calls use Link's application-side session state, which Link keeps
// consistent itself; they may come from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "app/plugins/clocks/ClockDS.h"

class ALinkShim : public Object, public ClockLinkProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<ALinkShim> make();
    ~ALinkShim() override;
    void prepareToBeDeleted() override;

    bool enabled() const override;
    // Why Link may not be enabled now, or nullopt when it may.
    static std::optional<std::string> heldOff();
    void setEnabled(bool enabled) override;
    int numberOfPeers() const override;
    double beatsPerMeasure() const { return quantum_.load(); }
    void setBeatsPerMeasure(double quantum) override;
    // The phase inside the quantum and the shared tempo.
    bool getBeatAndBPM(double& beat, double& bpm) override;
    void setBeatAndBPM(double beat, double bpm, bool force) override;
    void setCallbacks(std::function<void()> peersChanged, std::function<void()> propertiesChanged) override;
    void tearDown() override;

    // The beat a tempo change that is not forced aims at: the next quantum boundary above
    // `beat` (one on a boundary moves a whole quantum on).
    static double nextQuantumBoundary(double beat, double quantum);
    // Shims alive in the process.
    static int liveCount();

protected:
    ALinkShim();

private:
    struct Session;
    struct Relay;
    mutable std::shared_mutex sessionLock_;  // session_ (taken whole only to take it away)
    std::unique_ptr<Session> session_;
    std::shared_ptr<Relay> relay_;
    std::atomic<double> quantum_{4.0};
    std::atomic<bool> deleted_{false};
};
