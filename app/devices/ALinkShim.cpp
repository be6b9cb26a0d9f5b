/*
 * Wraps one Link instance so that a clock can share tempo and beat with other programs. Calls that
 * touch the session take sessionLock_ shared and check session_ for null, because tearDown takes
 * the session away under the exclusive lock. Link's callbacks travel the other way, through the
 * relay to whatever functions setCallbacks installed last. After teardown the getters answer false
 * or 0 and the session setters do nothing.
 */
#include "app/devices/ALinkShim.h"

#include <ableton/Link.hpp>

#include <cmath>

#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "platform/net/NetAddress.h"

namespace {
std::atomic<int> liveShims{0};
}  // namespace

// The clock's callbacks, reached from Link's thread; the session holds this, never the shim.
struct ALinkShim::Relay {
    std::mutex lock;
    std::function<void()> peers, properties;
    void call(bool peersChanged) {
        std::function<void()> fn;
        {
            // The function is copied under the lock and called after it is released, so a callback
            // may itself call setCallbacks without deadlocking on this mutex.
            std::lock_guard guard(lock);
            fn = peersChanged ? peers : properties;
        }
        if (fn) fn();
    }
};

struct ALinkShim::Session {
    ableton::Link link{60.0};
};

Ref<ALinkShim> ALinkShim::make() { return makeObject<ALinkShim>(); }

ALinkShim::ALinkShim() : session_(std::make_unique<Session>()), relay_(std::make_shared<Relay>()) {
    ++liveShims;
    // Link's callbacks hold the relay weakly: once the shim has dropped it, lock() yields null and
    // the call is skipped.
    std::weak_ptr<Relay> relay = relay_;
    session_->link.setNumPeersCallback([relay](std::size_t) {
        if (auto r = relay.lock()) r->call(true);
    });
    session_->link.setTempoCallback([relay](double) {
        if (auto r = relay.lock()) r->call(false);
    });
    session_->link.enable(false);
}

ALinkShim::~ALinkShim() {
    // Harmless after an earlier teardown: the swap then yields a null session and the relay's
    // functions are just cleared again.
    tearDown();
    --liveShims;
}

int ALinkShim::liveCount() { return liveShims.load(); }

void ALinkShim::prepareToBeDeleted() {
    // Only the first call does the work.
    if (deleted_.exchange(true)) return;
    setEnabled(false);
    tearDown();
    Object::prepareToBeDeleted();
}

void ALinkShim::tearDown() {
    std::unique_ptr<Session> session;
    {
        std::unique_lock guard(sessionLock_);
        // The exclusive lock waits for calls still using the session; later ones find null.
        session.swap(session_);
    }
    {
        std::lock_guard guard(relay_->lock);
        relay_->peers = nullptr;
        relay_->properties = nullptr;
    }
    // Outside the lock: the end joins Link's thread, whose callbacks may be waiting for it.
    if (session) session->link.enable(false);
}

void ALinkShim::setCallbacks(std::function<void()> peersChanged, std::function<void()> propertiesChanged) {
    std::lock_guard guard(relay_->lock);
    relay_->peers = std::move(peersChanged);
    relay_->properties = std::move(propertiesChanged);
}

bool ALinkShim::enabled() const {
    std::shared_lock guard(sessionLock_);
    return session_ && session_->link.isEnabled();
}

int ALinkShim::numberOfPeers() const {
    std::shared_lock guard(sessionLock_);
    return session_ ? int(session_->link.numPeers()) : 0;
}

std::optional<std::string> ALinkShim::heldOff() {
    if (paths::underTest()) return "under test";
    if (net::loopbackOnly()) return "with loopback-only networking";
    return std::nullopt;
}

void ALinkShim::setEnabled(bool on) {
    // Only switching on can be held off, so the switch-off in prepareToBeDeleted gets through.
    if (const auto why = on ? heldOff() : std::nullopt) {
        KXLog("Ableton Link stays off %s (it announces itself by multicast)", why->c_str());
        return;
    }
    bool joinedPeers = false;
    {
        std::shared_lock guard(sessionLock_);
        if (!session_) return;
        const bool was = session_->link.isEnabled();
        session_->link.enable(on);
        // Peers already counted when Link goes from off to on mean a shared tempo may apply, so
        // the clock is told. That happens after the lock is released, since the callback may read
        // the session and so take the same lock.
        joinedPeers = on && !was && session_->link.numPeers() > 0;
    }
    if (joinedPeers) relay_->call(false);
}

void ALinkShim::setBeatsPerMeasure(double quantum) {
    // Zero, negative and non-finite values leave the old quantum in place.
    if (std::isfinite(quantum) && quantum > 0) quantum_ = quantum;
}

bool ALinkShim::getBeatAndBPM(double& beat, double& bpm) {
    std::shared_lock guard(sessionLock_);
    if (!session_) return false;
    const auto state = session_->link.captureAppSessionState();
    // With a quantum of 4, session beat 9.5 is returned as 1.5. When the call returns false,
    // neither output is written.
    beat = state.phaseAtTime(session_->link.clock().micros(), quantum_.load());
    bpm = state.tempo();
    return true;
}

double ALinkShim::nextQuantumBoundary(double beat, double quantum) {
    // fmod keeps the sign of beat, hence the correction. With a quantum of 4, beat 5 gives 8, beat
    // 4 gives 8 and beat -1 gives 0.
    double into = std::fmod(beat, quantum);
    if (into < 0) into += quantum;
    return beat - into + quantum;
}

void ALinkShim::setBeatAndBPM(double beat, double bpm, bool force) {
    if (!std::isfinite(beat) || !std::isfinite(bpm) || bpm <= 0) {
        KXLog("err: refusing Link beat %g at %g BPM", beat, bpm);
        return;
    }
    std::shared_lock guard(sessionLock_);
    if (!session_) return;
    ableton::Link& link = session_->link;
    const double q = quantum_.load();
    const auto now = link.clock().micros();
    auto state = link.captureAppSessionState();
    // With the tempo unchanged, or when forced, the beat moves at once instead of waiting for a
    // boundary.
    if (state.tempo() == bpm || force) {
        state.setTempo(bpm, now);
        state.forceBeatAtTime(beat, now, q);
        link.commitAppSessionState(state);
        return;
    }
    // A new tempo keeps the phase: the next boundary comes when the old tempo would reach it.
    const double target = nextQuantumBoundary(beat, q);
    // This must be read before setTempo, after which the answer would follow the new tempo. From
    // beat 5 with a quantum of 4 it is the time of beat 8.
    const auto at = state.timeAtBeat(target, q);
    // One commit: Link's thread applies commits later and may write an older state back
    // meanwhile, so a capture between two commits could undo the tempo.
    state.setTempo(bpm, now);
    state.requestBeatAtTime(target, at, q);
    link.commitAppSessionState(state);
}
