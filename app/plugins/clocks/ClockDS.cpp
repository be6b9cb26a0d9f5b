/*
 * Runs a beat clock and publishes it as OSC number nodes below the plug-in's name. The clock is a
 * window of one measure, with start, end and duration in seconds; taskBeatClock() moves it up to
 * now and derives the position, the current division and the longer bar cycles from it. Tempo
 * changes shift the window so that a given position falls on now. A tempo link works both ways:
 * the session can re-anchor the window, and the clock can push its own beat. windowLock_ guards
 * the window; linkLock_ guards the link and the delegate.
 */
#include "app/plugins/clocks/ClockDS.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/plugins/base/KXPlugin.h"
#include "platform/audio/AudioDeviceBackend.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"

Hook<Ref<ClockLinkProtocol>()> ClockDS::linkFactory("ClockDS::linkFactory", nullptr);

namespace {
constexpr double kLinkCheckInterval = 5.0;
// In beats, so the delay it allows depends on the tempo: at 120 BPM, 0.01 beat is 5 ms.
constexpr double kLinkPhaseTolerance = 0.01;
constexpr int kBarMeasures[] = {2, 4, 8, 16, 32};

const Ref<OSCAddressSpace>& space() { return OSCAddressSpace::mainAddressSpace(); }

Ref<OSCMessage> floatMessage(const Ref<OSCNode>& node, float value) {
    if (!node) return nullptr;
    auto msg = OSCMessage::createWithAddress(node->fullName());
    if (msg) msg->addFloat(value);
    return msg;
}

void sendFloat(const Ref<OSCNode>& node, float value) {
    if (auto msg = floatMessage(node, value)) node->dispatchMessage(msg);
}

// Through the address space; false when no message could be made.
bool sendFloatThroughSpace(const Ref<OSCNode>& node, float value) {
    auto msg = floatMessage(node, value);
    if (!msg) return false;
    space()->dispatchMessage(msg);
    return true;
}

// A missing node, or one that has received nothing, counts as zero, so no falling value is sent to
// it.
bool lastValueIsNotZero(const Ref<OSCNode>& node) {
    if (!node) return false;
    auto value = node->lastReceivedValue();
    return value && value->floatValue() != 0.0f;
}

Ref<OSCNode> makeNumberNode(const std::string& address, bool hidden) {
    auto node = space()->findNodeForAddress(address, true);
    if (!node) return nullptr;
    node->setNodeType(kOSCNodeTypeNumber);
    if (hidden) node->setHiddenInMenu(true);
    return node;
}

int clampedCount(int value, const char* what) {
    int clamped = std::clamp(value, ClockDS::kMinBeats, ClockDS::kMaxBeats);
    if (clamped != value)
        KXLog("err: %s %d is outside %d...%d, using %d", what, value, ClockDS::kMinBeats, ClockDS::kMaxBeats, clamped);
    return clamped;
}
}  // namespace

Ref<ClockDS> ClockDS::initWithClockPlugin(const Ref<KXPlugin>& plugin) {
    if (!plugin) return nullptr;
    auto ds = makeObject<ClockDS>(plugin);
    const std::string root = ds->rootAddress();
    ds->measurePositionNode_ = makeNumberNode(root + "/MeasurePosition", false);
    ds->timeNode_ = makeNumberNode(root + "/Time", true);
    ds->bpmNode_ = makeNumberNode(root + "/BPM", true);
    for (const char* container : {"", "/Beats"})
        if (auto node = space()->findNodeForAddress(root + container)) node->setNodeType(kOSCNodeTypeUntyped);
    ds->everyBeatNode_ = makeNumberNode(root + "/Every Beat", false);
    ds->everyDivNode_ = makeNumberNode(root + "/Every Division", false);
    ds->clockRunningNode_ = makeNumberNode(root + "/Running", false);
    ds->publishBPM();
    ds->updateSubdivisionNodes();
    ds->updateBarNodes();
    ds->updateClockRunningNode();

    auto& center = NotificationCenter::defaultCenter();
    WeakRef<ClockDS> weak = ds;
    ds->presetStart_ = center.addObserver("PresetStartNotification", nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->restoringPreset_ = true;
    });
    ds->presetDone_ = center.addObserver("PresetDoneNotification", nullptr, [weak](const Notification&) {
        if (auto self = weak.lock()) self->restoringPreset_ = false;
    });
    // The audio input last chosen for tracking in any clock.
    const std::string lastInput = UserDefaults::standard().stringForKey("LastZeroziduzAudioInput");
    if (!lastInput.empty()) ds->deviceID_ = lastInput;
    ds->reset();
    return ds;
}

ClockDS::ClockDS(const Ref<KXPlugin>& plugin)
    : clockPlugin_(plugin),
      subdivisionNodes_(MutNRLockArray<OSCNode>::make()),
      barNodes_(MutNRLockArray<OSCNode>::make()) {
    subdivisionNodes_->setHoldrFlag(true);
    barNodes_->setHoldrFlag(true);
    absStart_ = controlclock::now();
    // Starts at creation, so the first drift check waits a full kLinkCheckInterval.
    linkCheckerStart_ = controlclock::now();
}

// The link is swapped out under the lock but shut down outside it, because its callbacks take
// linkLock_ through delegate() and link(). The tracker and the device listener go before deleted_
// is set; from then on the methods that test deleted() return early. A second call does nothing.
void ClockDS::prepareToBeDeleted() {
    if (deleted()) return;
    Ref<ClockLinkProtocol> oldLink;
    {
        std::lock_guard guard(linkLock_);
        oldLink.swap(link_);
    }
    if (oldLink) {
        oldLink->setEnabled(false);
        oldLink->tearDown();
    }
    stopWavebrain();
    if (Ref<AudioDeviceBackend> backend = listenedBackend_.lock()) backend->removeListener(deviceListener_);
    deleted_.store(true, std::memory_order_release);
    for (auto& receiver : midiReceivers_)
        if (receiver) receiver->prepareToBeDeleted();
    const std::string root = rootAddress();
    // Without the plug-in the address is just "/", and clearing that would address the root of the
    // shared space, hence the length test.
    if (root.size() > 1) space()->setNode(nullptr, root);
    for (auto* holder :
         {&measurePositionNode_, &bpmNode_, &timeNode_, &everyBeatNode_, &everyDivNode_, &clockRunningNode_})
        holder->reset();
    presetStart_.reset();
    presetDone_.reset();
    Object::prepareToBeDeleted();
}

std::string ClockDS::rootAddress() const {
    auto plugin = clockPlugin_.lock();
    return "/" + (plugin ? plugin->pluginName() : std::string());
}

Ref<ClockDSDelegate> ClockDS::delegate() const {
    std::lock_guard guard(linkLock_);
    return delegate_.lock();
}

void ClockDS::setDelegate(const WeakRef<ClockDSDelegate>& delegate) {
    std::lock_guard guard(linkLock_);
    delegate_ = delegate;
}

Ref<ClockLinkProtocol> ClockDS::link() const {
    std::lock_guard guard(linkLock_);
    return link_;
}

// ---- advancing

void ClockDS::clockDSProc() {
    // In the other modes this call leaves the window alone. taskBeatClock() comes first because
    // updateTimeNode() publishes the position and measure count it has just brought up to date.
    if (deleted() || restoringPreset() || mode() != kModeInternal) return;
    taskBeatClock();
    updateTime();
    updateTimeNode();
}

// Computes the window under windowLock_ and publishes after releasing it, since several of the
// methods called later lock it again themselves.
void ClockDS::taskBeatClock() {
    if (deleted() || restoringPreset()) return;
    const int beats = beatsPerMeasure(), n = beats * divisions();
    const double now = timeSinceStart();
    double p = 0;
    int64_t elapsed = 0;
    {
        std::lock_guard guard(windowLock_);
        Window& w = window_;
        // A clock that ran backwards starts a new window at now; the measure count and the
        // duration stay.
        if (now < w.start) {
            KXLog("err: clock time was before measure start time, restarting clock");
            w.start = now;
            w.end = now + w.duration;
        }
        if (now >= w.end) {
            // Every measure crossed since the window began, counted at once.
            double crossed = std::max(1.0, std::floor((now - w.start) / w.duration));
            // With start 10, duration 2 and now 17, crossed is floor(3.5) = 3, so the window
            // becomes 16 to 18 and the position 0.5. The lower bound of 1 covers a quotient that
            // rounds just below it.
            double start = w.start + crossed * w.duration;
            // Rounding can put the new start just after now; one measure is then taken back from
            // both the count and the start.
            if (start > now) {
                crossed -= 1;
                start -= w.duration;
            }
            // Capped far below the limit, as converting a double outside the int64_t range is
            // undefined.
            const double total = std::min<double>(double(w.measuresElapsed) + crossed, double(INT64_MAX / 2));
            w.measuresElapsed = int64_t(total);
            w.start = start;
            w.end = start + w.duration;
        }
        const double span = w.end - w.start;
        p = span > 0 ? std::clamp((now - w.start) / span, 0.0, 1.0) : 0.0;
        elapsed = w.measuresElapsed;
    }

    auto lk = link();
    if (lk && lk->enabled() && mode() == kModeInternal) {
        const double clockNow = controlclock::now();
        if (clockNow - linkCheckerStart_.load() > kLinkCheckInterval) {
            linkCheckerStart_ = clockNow;
            double beat = 0, tempo = 40;
            lk->getBeatAndBPM(beat, tempo);
            // Our beat within the measure is compared with the session's. Past the tolerance the
            // session wins: the window is re-anchored and this pass stops, because p was computed
            // from the old window. The next pass publishes the new position.
            if (phaseDistance(beats * p, beat, beats) > kLinkPhaseTolerance) {
                linkShimPropertiesUpdated();
                return;
            }
        }
    }

    // With 4 beats of 4 divisions n is 16, so p 0.53 gives floor(8.48) = 8, the start of the third
    // beat. At p = 1 the floor would be 16, one past the end, hence the clamp to 15.
    const int d = std::clamp(int(std::floor(n * p)), 0, n - 1);
    // Staying in the same division lets the pulse drop back to 0, while a new one raises it, so
    // the node shows a short pulse per division.
    if (d == currentDivision()) {
        fallEveryDivision();
    } else {
        lastBeatTime_ = now;
        setCurrentDivision(d);
    }
    setMeasurePosition(p);
    setBarNodesWithClockTime(double(elapsed) + p);
    // exchange() consumes the request, so it is served once. It comes after setMeasurePosition()
    // because the push reads the stored position.
    if (pushLinkOnTaskBeatClock_.exchange(false)) updateAbletonLinkFromMeByForce(true);
}

void ClockDS::fallEveryDivision() {
    auto everyDiv = everyDivNode();
    if (lastValueIsNotZero(everyDiv)) sendFloat(everyDiv, 0.0f);
}

void ClockDS::updateTime() {
    if (deleted() || restoringPreset()) return;
    if (auto d = delegate()) d->clockTimeUpdated();
}

void ClockDS::updateTimeNode() {
    if (deleted() || restoringPreset()) return;
    sendFloat(timeNode(), float(double(measuresElapsed()) + measurePosition()));
}

void ClockDS::updateClockRunningNode() {
    if (deleted() || restoringPreset()) return;
    sendFloat(clockRunningNode(), clockRunning() ? 1.0f : 0.0f);
}

double ClockDS::measurePosition() const { return measurePosition_.load(); }

void ClockDS::setMeasurePosition(double position) {
    measurePosition_ = position;
    sendFloat(measurePositionNode(), float(position));
}

// The pulses go out before the comparison with the old division, so a reset to 0 while already at
// 0 still fires them. The nodes of the single divisions and the delegate see real changes only.
void ClockDS::setCurrentDivision(int division) {
    if (deleted()) return;
    sendFloat(everyDivNode(), 1.0f);
    auto everyBeat = everyBeatNode();
    const int divs = divisions();
    if (divs > 0 && division % divs == 0)
        sendFloat(everyBeat, 1.0f);
    else if (lastValueIsNotZero(everyBeat))
        sendFloat(everyBeat, 0.0f);
    const int old = currentDivision_.exchange(division);
    if (division == old) return;
    // Either index may lie beyond a list that was just shrunk: such a node is simply absent.
    auto nodes = subdivisionNodes_;
    Ref<OSCNode> newNode = nodes->lockObjectAtIndex(division);
    Ref<OSCNode> oldNode = nodes->lockObjectAtIndex(old);
    if (newNode && !sendFloatThroughSpace(newNode, 1.0f))
        KXLog("\t\terr: tmpMsg A was nil, %s", "-[ClockDS setCurrentDivision:]");
    if (oldNode && !sendFloatThroughSpace(oldNode, 0.0f))
        KXLog("\t\terr: tmpMsg B was nil, %s", "-[ClockDS setCurrentDivision:]");
    if (auto d = delegate()) d->beatElapased();
}

void ClockDS::setBarNodesWithClockTime(double measures) {
    if (deleted()) return;
    auto nodes = barNodes_->lockCreateArrayCopy();
    for (size_t i = 0; i < nodes.size() && i < std::size(kBarMeasures); ++i) {
        // A sawtooth from 0 towards 1 over the given number of measures: at 5.5 measures the 2-bar
        // node gets 0.75 and the 4-bar node 0.375.
        const double cycles = measures / kBarMeasures[i];
        sendFloat(basics::fromObject<OSCNode>(nodes[i]->object()), float(cycles - std::floor(cycles)));
    }
}

// Grows or shrinks the list at its end, so nodes below the wanted count keep their place. Going
// from 16 to 12 removes the last four; equal counts change nothing.
void ClockDS::updateNodeList(const Ref<MutNRLockArray<OSCNode>>& list, const std::string& parent, size_t wanted,
                             const std::function<std::string(size_t)>& nameForIndex, const char* method) {
    const size_t have = list->lockCreateArrayCopy().size();
    if (have > wanted) {
        // The surplus is collected under the read lock, taken off the list under the write lock,
        // and removed from the parent node with neither held.
        std::vector<Ref<OSCNode>> extra;
        list->rdlock();
        for (size_t i = wanted; i < list->array().size(); ++i)
            if (auto node = list->objectAtIndex(long(i))) extra.push_back(node);
        list->unlock();
        list->wrlock();
        while (list->array().size() > wanted) list->removeObjectAtIndex(long(list->array().size() - 1));
        list->purgeEmptyHolders();
        list->unlock();
        auto parentNode = space()->findNodeForAddress(parent);
        for (auto& node : extra)
            if (parentNode) parentNode->removeLocalNode(node);
    } else {
        for (size_t k = have; k < wanted; ++k) {
            auto node = makeNumberNode(parent + "/" + nameForIndex(k), false);
            if (!node) continue;
            if (!sendFloatThroughSpace(node, 0.0f)) KXLog("\t\terr: tmpMsg D was nil, %s", method);
            list->lockAddObject(node);
        }
    }
}

void ClockDS::updateSubdivisionNodes() {
    if (deleted()) return;
    // One node per division of the measure, 16 for 4 beats of 4. The names count from 1, starting
    // at Beat01, while division indexes count from 0.
    const size_t n = size_t(beatsPerMeasure()) * size_t(divisions());
    updateNodeList(
        subdivisionNodes_, rootAddress() + "/Beats", n,
        [](size_t k) {
            char name[32];
            std::snprintf(name, sizeof name, "Beat%02zu", k + 1);
            return std::string(name);
        },
        "-[ClockDS updateSubdivisionNodes]");
}

void ClockDS::updateBarNodes() {
    if (deleted()) return;
    updateNodeList(
        barNodes_, rootAddress() + "/Bars", std::size(kBarMeasures),
        [](size_t k) {
            char name[32];
            std::snprintf(name, sizeof name, "%02d Bars", kBarMeasures[k]);
            return std::string(name);
        },
        "-[ClockDS updateBarNodes]");
}

// ---- tempo and measure

double ClockDS::boundedDuration(double seconds, int beats) const {
    // The fastest tempo gives the shortest measure, so the limits swap. For scale, 4 beats at 120
    // BPM last 4 * 60 / 120 = 2 s.
    const double shortest = beats * 60.0 / kMaxBPM, longest = beats * 60.0 / kMinBPM;
    const double bounded = std::clamp(seconds, shortest, longest);
    if (bounded != seconds)
        KXLog("err: measure duration %g s is outside %g...%g BPM, using %g s", seconds, kMinBPM, kMaxBPM, bounded);
    return bounded;
}

double ClockDS::measureDuration() const {
    std::lock_guard guard(windowLock_);
    return window_.duration;
}

void ClockDS::setMeasureDuration(double seconds) {
    if (deleted()) return;
    setMeasureDurationNormalizedMeasurePosition(seconds, -1.0);
}

// Sets the duration and moves the window so that position, from 0 to 1, falls on now; -1 or a
// non-finite value keeps the present position. A non-finite or non-positive duration is refused,
// while a finite one beyond the tempo limits is clamped.
void ClockDS::setMeasureDurationNormalizedMeasurePosition(double seconds, double position) {
    if (deleted()) return;
    if (!std::isfinite(seconds) || seconds <= 0) {
        KXLog("err: refusing measure duration %g s", seconds);
        return;
    }
    const double duration = boundedDuration(seconds, beatsPerMeasure());
    const double now = timeSinceStart();
    {
        std::lock_guard guard(windowLock_);
        Window& w = window_;
        double q = position;
        if (q == -1.0 || !std::isfinite(q)) {
            const double span = w.end - w.start;
            q = span > 0 ? (now - w.start) / span : 0.0;
        }
        q = std::clamp(q, 0.0, 1.0);
        // With now 10, q 0.25 and duration 2, end is 11.5 and start 9.5, so (10 - 9.5) / 2 is 0.25
        // again.
        w.end = now + (1.0 - q) * duration;
        w.start = w.end - duration;
        w.duration = duration;
    }
    // Runs after the scope above ends, because the push and publishBPM() read the window through
    // methods that lock it. During a link callback nothing is pushed back to the session, which
    // would echo its own change.
    if (!updatingFromLinkCallback()) updateAbletonLinkFromMeByForce(false);
    if (auto d = delegate()) d->clockMeasureDurationChanged();
    publishBPM();
}

// Tempo is not stored but follows from the duration: 4 beats in 2 s are 120 BPM.
double ClockDS::bpm() const { return beatsPerMeasure() * 60.0 / measureDuration(); }

void ClockDS::publishBPM() { sendFloat(bpmNode(), float(bpm())); }

void ClockDS::setBeatsPerMeasure(int beats) {
    if (deleted()) return;
    beats = clampedCount(beats, "beats per measure");
    if (beatsPerMeasure_.exchange(beats) == beats) return;
    if (auto lk = link()) lk->setBeatsPerMeasure(beats);
    updateSubdivisionNodes();
    updateBarNodes();
}

void ClockDS::setDivisions(int divisions) {
    if (deleted()) return;
    divisions = clampedCount(divisions, "divisions per beat");
    if (divisions_.exchange(divisions) == divisions) return;
    updateSubdivisionNodes();
    updateBarNodes();
}

int ClockDS::measuresElapsed() const {
    std::lock_guard guard(windowLock_);
    return int(std::min<int64_t>(window_.measuresElapsed, INT_MAX));
}

double ClockDS::measureStartTime() const {
    std::lock_guard guard(windowLock_);
    return window_.start;
}

double ClockDS::measureEndTime() const {
    std::lock_guard guard(windowLock_);
    return window_.end;
}

// The time base of the window, whose start and end count seconds from absStart_.
double ClockDS::timeSinceStart() const { return controlclock::now() - absStart_.load(); }

void ClockDS::reset() {
    if (deleted()) return;
    {
        std::lock_guard guard(windowLock_);
        window_.measuresElapsed = 0;
        window_.start = 0;
        window_.end = window_.duration;
    }
    lastBeatTime_ = 0;
    midiTicks_ = 0;
    setMeasurePosition(0);
    setCurrentDivision(0);
    absStart_ = controlclock::now();
    if (abletonLinkEnabled()) updateAbletonLinkFromMeByForce(false);
}

// Begins the next measure now, wherever the current one stands, and counts the current one as
// elapsed. The tracker offset is worked out before setMeasurePosition(0), since it needs the old
// position: at 0.75 it grows by 4 * 0.25 = 1.
void ClockDS::downBeat() {
    if (deleted()) return;
    // The tracker's count jumps to the next measure too, or its next buffer takes the jump back.
    if (mode() == kModeZeroziduz) wavebrainOffset_ = wavebrainOffset_.load() + 4 * (1 - measurePosition());
    const double now = timeSinceStart();
    {
        std::lock_guard guard(windowLock_);
        window_.measuresElapsed += 1;
        window_.start = now;
        window_.end = now + window_.duration;
    }
    setMeasurePosition(0);
    setCurrentDivision(0);
    if (abletonLinkEnabled()) updateAbletonLinkFromMeByForce(false);
}

void ClockDS::setMode(int64_t mode) {
    if (deleted()) return;
    const bool wasRunning = clockRunning();
    const int64_t before = mode_.load();
    // A request for the OSC mode leaves mode_ as it is, so the tracker must keep running in that
    // case.
    if (before == kModeZeroziduz && mode != kModeZeroziduz && mode != kModeOSC) stopWavebrain();
    switch (mode) {
        case kModeInternal:
            mode_ = kModeInternal;
            wavebrainDrivesDS_ = false;
            clockRunning_ = true;
            break;
        case kModeMIDISlave:
            wavebrainDrivesDS_ = false;
            clockRunning_ = false;  // until a clock, start or continue message arrives
            setAbletonLinkEnabled(false);
            mode_ = kModeMIDISlave;
            break;
        case kModeOSC: KXLog("err: OSC Clock not implemented!!!"); break;
        case kModeZeroziduz:
            wavebrainDrivesDS_ = true;
            mode_ = kModeZeroziduz;
            // With a silence threshold it runs once the input is loud enough.
            clockRunning_ = silenceThresh_.load() <= 0;
            startWavebrain();
            break;
        default: break;
    }
    if (clockRunning() != wasRunning) updateClockRunningNode();
    if (auto d = delegate()) d->clockModeChanged();
}

// ---- tempo sharing

void ClockDS::setLink(const Ref<ClockLinkProtocol>& link) {
    {
        std::lock_guard guard(linkLock_);
        link_ = link;
    }
    if (!link) return;
    link->setBeatsPerMeasure(beatsPerMeasure());
    WeakRef<ClockDS> weak = selfRef<ClockDS>();
    link->setCallbacks(
        [weak] {
            auto self = weak.lock();
            if (!self || self->deleted()) return;
            if (auto d = self->delegate()) d->clockLinkPeersChanged();
        },
        [weak] {
            if (auto self = weak.lock(); self && !self->deleted()) self->linkShimPropertiesUpdated();
        });
}

bool ClockDS::abletonLinkEnabled() const {
    if (deleted()) return false;
    auto lk = link();
    return lk && lk->enabled();
}

int ClockDS::abletonLinkNumPeers() const {
    auto lk = link();
    return lk ? lk->numberOfPeers() : 0;
}

void ClockDS::setAbletonLinkEnabled(bool enabled) {
    if (deleted()) return;
    // These two modes do not share tempo, so a request to enable is turned into a disable.
    if (mode() == kModeMIDISlave || mode() == kModeOSC) enabled = false;
    auto lk = link();
    if (!lk) return;
    const bool was = lk->enabled();
    lk->setEnabled(enabled);
    if (enabled) {
        WeakRef<ClockDS> weak = selfRef<ClockDS>();
        // After 10 ms a clock that is still alone forces its own beat on the session; with peers
        // present, theirs is left standing.
        dispatch::after(0.01, dispatch::global(), [weak] {
            auto self = weak.lock();
            if (self && !self->deleted() && self->abletonLinkNumPeers() == 0)
                self->updateAbletonLinkFromMeByForce(true);
        });
    }
    // Compares the state the link reports, not the one requested, so a refused change raises no
    // refresh.
    if (lk->enabled() != was) {
        if (auto plugin = clockPlugin_.lock()) plugin->refreshInspectorIfInspected();
        if (auto d = delegate()) d->clockModeChanged();
    }
}

// Distance around a circle of beats: in a measure of 4, 3.99 and 0.01 are 3.98 apart on the line
// but 0.02 across the bar line. Unusable input gives 0, which the callers take as in phase.
double ClockDS::phaseDistance(double a, double b, double beats) {
    if (!(beats > 0) || !std::isfinite(a) || !std::isfinite(b)) return 0.0;
    const double d = std::fmod(std::fabs(a - b), beats);
    return std::min(d, beats - d);
}

void ClockDS::linkShimPropertiesUpdated() {
    if (deleted() || mode() != kModeInternal) return;
    auto lk = link();
    double beat = 0, tempo = 40;
    if (!lk || !lk->getBeatAndBPM(beat, tempo)) {
        KXLog("\t\terr: bailing, link not enabled, %s", "-[ClockDS linkShimPropertiesUpdated:]");
        return;
    }
    if (!std::isfinite(tempo) || tempo <= 0 || !std::isfinite(beat)) return;
    const int beats = beatsPerMeasure();
    // fmod keeps the sign, so beat -1 in a measure of 4 gives -1 and becomes 3, a target of 0.75.
    double phase = std::fmod(beat, beats);
    if (phase < 0) phase += beats;
    const double target = phase / beats;
    double before = 0;
    {
        std::lock_guard guard(windowLock_);
        const double span = window_.end - window_.start;
        before = span > 0 ? std::clamp((timeSinceStart() - window_.start) / span, 0.0, 1.0) : 0.0;
    }
    setUpdatingFromLinkCallback(true);
    setMeasureDurationNormalizedMeasurePosition(beats * 60.0 / tempo, target);
    setUpdatingFromLinkCallback(false);
    // Re-anchoring across the bar line keeps counting measures: the session's bar began just
    // after ours ended, or ours just began after the session's ended.
    std::lock_guard guard(windowLock_);
    // An old position of 0.98 and a target of 0.01 add a measure; 0.02 and 0.99 take one away,
    // unless the count is already 0.
    if (before - target > 0.5)
        window_.measuresElapsed += 1;
    else if (target - before > 0.5 && window_.measuresElapsed > 0)
        window_.measuresElapsed -= 1;
}

void ClockDS::updateAbletonLinkFromMeByForce(bool force) {
    if (deleted()) return;
    auto lk = link();
    if (!lk || !lk->enabled()) return;
    const int64_t m = mode();
    if (m != kModeInternal && m != kModeZeroziduz) return;
    const int beats = beatsPerMeasure();
    const double beat = (measuresElapsed() + measurePosition()) * beats;
    const double tempo = bpm();
    // In this mode the push is skipped when the tempo is equal and the phase lies within
    // tolerance, so a steady tracker does not keep resetting the session.
    if (m == kModeZeroziduz) {
        double sessionBeat = 0, sessionTempo = 40;
        lk->getBeatAndBPM(sessionBeat, sessionTempo);
        if (sessionTempo == tempo && phaseDistance(sessionBeat, beat, beats) <= kLinkPhaseTolerance) return;
    }
    lk->setBeatAndBPM(beat, tempo, force);
}

// ---- data-source strings

std::string ClockDS::stringOfDownbeatDataSource() const {
    // The first node of the list stands for division 0, which begins the measure; an empty list
    // gives an empty string.
    auto first = subdivisionNodes_->lockFirstObject();
    return first ? first->fullName() : std::string();
}

std::string ClockDS::stringOfMeasurePositionDataSource() const {
    auto node = measurePositionNode();
    return node ? node->fullName() : std::string();
}
