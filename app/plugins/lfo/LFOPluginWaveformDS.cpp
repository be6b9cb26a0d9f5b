/*
 * Publishes a track's curve as OSC messages from the track's node, and records new curves from the
 * values its receiver gets. A recording begins by clearing the curve; each changed value then goes
 * through recordDataLocked, which decides whether it earns a node. It ends with a value that
 * arrives past the end, with the check for elapsed time, or with an explicit finish. recordLock_
 * guards the recording state and nodeLock_ the link to the node; methods ending in "Locked" expect
 * recordLock_ to be held already.
 */
#include "app/plugins/lfo/LFOPluginWaveformDS.h"

#include <chrono>
#include <cmath>

#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

namespace {
// A steady clock keeps recording times right when the system time is changed; only differences
// between readings matter.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

// Returns null unless both node and delegate are given. The track is its receiver's delegate, so
// incoming values reach floatReceiverValueReceived.
Ref<LFOPluginWaveformDS> LFOPluginWaveformDS::createWithNode(const Ref<OSCNode>& node, const Ref<Object>& delegate) {
    if (!node || !delegate) return nullptr;
    Ref<LFOPluginWaveformDS> track = makeObject<LFOPluginWaveformDS>();
    track->setDelegate(delegate);
    track->setVisible(true);
    track->setWaveformNode(node);
    track->clock_ = steadySeconds;
    track->recordNode_ = FloatNodeReceiver::createWithSrc("/Mouse/X", false);
    track->recordNode_->setDelegate(track);
    track->recordNode_->setEchoAllowed(false);
    return track;
}

// Passing null to setWaveformNode also takes the node out of the address space.
void LFOPluginWaveformDS::prepareToBeDeleted() {
    KXWaveform::prepareToBeDeleted();
    if (recordNode_) recordNode_->prepareToBeDeleted();
    setWaveformNode(nullptr);
}

// An empty function restores the steady clock. startedAt_ is not converted, so change clocks
// between recordings.
void LFOPluginWaveformDS::setClock(std::function<double()> now) {
    std::lock_guard lk(recordLock_);
    clock_ = now ? std::move(now) : steadySeconds;
}

Value LFOPluginWaveformDS::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXWaveform::createSnapshot();
    if (Ref<OSCNode> node = waveformNode()) snap["nodeName"] = Value(node->nodeName());
    if (recordNode_) snap["recordNode"] = recordNode_->createSnapshot();
    return snap;
}

// Missing or wrongly typed entries leave the present name and receiver settings as they are.
void LFOPluginWaveformDS::loadSnapshot(const Value& snap) {
    if (deleted() || !snap.isDictionary()) return;
    KXWaveform::loadSnapshot(snap);
    if (snap["nodeName"].isString()) setTrackName(snap["nodeName"].toString());
    if (snap["recordNode"].isDictionary() && recordNode_) recordNode_->loadSnapshot(snap["recordNode"]);
}

Ref<OSCNode> LFOPluginWaveformDS::waveformNode() const {
    std::lock_guard lk(nodeLock_);
    return node_.lock();
}

// A new node only replaces the link; null unlinks the held node and removes it from the address
// space.
void LFOPluginWaveformDS::setWaveformNode(const Ref<OSCNode>& node) {
    Ref<OSCNode> removed;
    {
        std::lock_guard lk(nodeLock_);
        Ref<OSCNode> held = node_.lock();
        if (node == held && node) return;
        if (node) {
            node_ = node;
            return;
        }
        removed = held;
        node_.reset();
    }
    // Done after nodeLock_ is released, so code set off by the removal can call waveformNode().
    // The local reference keeps the node alive meanwhile.
    if (removed) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, removed->fullName());
}

std::string LFOPluginWaveformDS::wavePath() const {
    Ref<OSCNode> node = waveformNode();
    return node ? node->fullName() : std::string();
}

std::string LFOPluginWaveformDS::trackName() const {
    Ref<OSCNode> node = waveformNode();
    return node ? node->nodeName() : std::string();
}

bool LFOPluginWaveformDS::setTrackName(const std::string& name) {
    Ref<OSCNode> node = waveformNode();
    return node && node->setNodeName(name);
}

void LFOPluginWaveformDS::setUIItemDescription(const std::string& description) {
    if (recordNode_) recordNode_->setReceiverDescription(description + " -> (Recording Receiver)");
}

double LFOPluginWaveformDS::evaluateAndPublishResultForTime(double u) {
    if (deleted()) return 0;
    const double value = evaluateAtTime(u);
    // Checked again because the track may be deleted on another thread while the curve is
    // evaluated; the value is then returned but not sent.
    if (deleted()) return value;
    if (Ref<OSCNode> node = waveformNode()) {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName());
        msg->addFloat(static_cast<float>(value));
        node->dispatchMessage(msg);
    }
    return value;
}

// Refuses the track's own path as a source, since the published value would otherwise come back in
// as recording input.
bool LFOPluginWaveformDS::floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string& path) {
    Ref<OSCNode> node = waveformNode();
    return !node || path != node->fullName();
}

double LFOPluginWaveformDS::lastReceivedValue() const {
    std::lock_guard lk(recordLock_);
    return lastReceivedValue_;
}

bool LFOPluginWaveformDS::recording() const {
    std::lock_guard lk(recordLock_);
    return recording_;
}

// Needs recordLock_ held. 3 seconds into a 4 second recording gives 0.75; without a positive
// duration the result is plain seconds.
double LFOPluginWaveformDS::normalizedRecordTime() const {
    const float seconds = static_cast<float>(clock_() - startedAt_);
    return recordDuration_ > 0 ? static_cast<float>(seconds / recordDuration_) : seconds;
}

double LFOPluginWaveformDS::recordTime() const {
    std::lock_guard lk(recordLock_);
    if (!recording_) return -1;
    const double seconds = clock_() - startedAt_;
    return recordDuration_ > 0 ? seconds / recordDuration_ : seconds;
}

// 2 measures of 4 beats at 120 bpm give 2 * 4 * 60 / 120 = 4 seconds. A zero or negative tempo, or
// a result that is not finite and positive, gives 0.
double LFOPluginWaveformDS::recordSecondsForMeasures(double measures, int beatsPerMeasure, double bpm) {
    const double seconds = measures * beatsPerMeasure * 60.0 / bpm;
    return bpm > 0 && std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void LFOPluginWaveformDS::prepareToRecordNewWaveformForDuration(double seconds) {
    std::lock_guard lk(recordLock_);
    if (locked() || !recordNode_ || !recordNode_->enabled()) return;
    recordDuration_ = std::isfinite(seconds) ? seconds : 0;
    setAutospace(false);
    startedAt_ = clock_();
    // The curve starts from the last value received, even one that came before recording began.
    current_ = Point{0, lastReceivedValue_};
    previous_ = recentMax_ = recentMin_ = current_;
    for (const auto& n : nodes()) removeNode(n);
    setCurvePointsNeedsRefresh(true);
    recording_ = true;
}

void LFOPluginWaveformDS::floatReceiverValueReceived(FloatNodeReceiver*, double v) {
    std::lock_guard lk(recordLock_);
    lastReceivedValue_ = v;
    if (!recording_) return;
    const double x = normalizedRecordTime();
    // A value past the end is moved onto the right edge: at 4.1 of 4 seconds, x is 1.025 and the
    // point is stored at 1.
    if (x > 1) {
        previous_ = current_;
        current_ = Point{1, v};
        finishRecordLocked();
        return;
    }
    // Repeats are dropped, so previous_ stays at the last change and a held value shows up as a
    // long gap.
    if (v == current_.y) return;
    previous_ = current_;
    current_ = Point{x, v};
    if (v >= recentMax_.y) recentMax_ = current_;
    if (v <= recentMin_.y) recentMin_ = current_;
    recordDataLocked();
}

// Gives a default point for an empty curve, so callers test for that first.
LFOPluginWaveformDS::Point LFOPluginWaveformDS::lastNodePoint() const {
    Point last;
    bool any = false;
    for (const auto& n : nodes())
        if (!any || n->x() >= last.x) {  // the last of the nodes at the largest x
            last = Point{n->x(), n->y()};
            any = true;
        }
    return last;
}

void LFOPluginWaveformDS::addRecordedNode(Point p) { addNodeAtPoint(p.x, p.y); }

void LFOPluginWaveformDS::recordDataIfNeeded() {
    std::lock_guard lk(recordLock_);
    recordDataLocked();
}

void LFOPluginWaveformDS::recordDataLocked() {
    if (!recording_ || !(recordDuration_ >= 0)) return;
    const double m = kMinimumTimeBetweenRecordNodes, D = recordDuration_;
    const Point S = current_, P = previous_;
    // Restarts the search for extremes at the current point after nodes were added. The delegate
    // is called with recordLock_ held.
    auto settle = [&] {
        sortPointsArray();
        recentMin_ = recentMax_ = current_;
        if (auto* d = dynamic_cast<WaveformDelegateProtocol*>(delegate().get())) d->waveformDidChange(*this);
    };
    // The first node is put at x = 0 whatever its arrival time, so the curve begins at the left
    // edge.
    if (nodes().empty()) {
        current_.x = 0;
        addRecordedNode(Point{0, S.y});
        settle();
        return;
    }
    const Point L = lastNodePoint();
    // Keeps nodes at least m seconds apart, except at the right edge, where the closing point must
    // get through.
    if (S.x < 1 && (S.x - L.x) * D < m) return;
    // After a pause longer than m the old value was held and then jumped. From (0.2, 0.5) to (0.6,
    // 0.9), the corner (0.6, 0.5) is added so the hold stays flat instead of becoming a ramp.
    if ((S.x - P.x) * D > m) {
        if (std::fabs(P.x - L.x) > 0.01) addRecordedNode(P);
        if (std::fabs(P.y - S.y) > 0.01) addRecordedNode(Point{S.x, P.y});
        // A run straight from one extreme to the other needs no node yet. With a last node at 0.2,
        // a peak of 0.9 and a current value of 0.6, the peak is added.
        addRecordedNode(S);
    } else if ((L == recentMin_ && S == recentMax_) || (L == recentMax_ && S == recentMin_)) {
        return;
    } else if (recentMax_.y > L.y && recentMax_.y > S.y) {
        addRecordedNode(recentMax_);
    } else if (L.y > recentMin_.y && S.y > recentMin_.y) {
        addRecordedNode(recentMin_);
    } else {
        return;
    }
    settle();
}

void LFOPluginWaveformDS::finishRecord() {
    std::lock_guard lk(recordLock_);
    finishRecordLocked();
}

void LFOPluginWaveformDS::finishRecordLocked() {
    if (!recording_) return;
    // Must run before recording_ is cleared, as it does nothing afterwards.
    recordDataLocked();
    recording_ = false;
    if (current_.x > 1) {
        current_.x = 1;
        if (previous_.x >= 1) current_.y = previous_.y;
    }
    const double D = recordDuration_;
    // The tolerance is a hundredth of a second as a fraction of the length: 0.0025 for 4 seconds,
    // and a flat 0.01 for 1 second or less.
    const double eps = D > 1 ? static_cast<float>(1.0 / (100.0 * D)) : 0.01f;
    const double lastX = nodes().empty() ? 0 : lastNodePoint().x;
    if (1 - lastX >= eps) addRecordedNode(current_);
    sortPointsArray();
    if (auto* d = dynamic_cast<WaveformDelegateProtocol*>(delegate().get())) d->waveformDidChange(*this);
}

// Ends a recording whose source has gone quiet, since no late value would arrive to close it. One
// without a positive duration is left running.
void LFOPluginWaveformDS::finishRecordIfNeeded() {
    std::lock_guard lk(recordLock_);
    if (recording_ && recordDuration_ > 0 && clock_() - startedAt_ >= recordDuration_) finishRecordLocked();
}
