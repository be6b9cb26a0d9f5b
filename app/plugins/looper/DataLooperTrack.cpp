/*
 * Records a slider's value against a clock counted in measures and plays the points back as a loop
 * through an OSC node. The clock calls applyClockTime(), which turns clock time into a position in
 * the loop, records or interpolates there according to the mode, and then publishes the value.
 * Mode changes come in through the pop-up or setMode(), which may put off a stop until the next
 * measure; followupAfterSetNewMode() then prepares or finishes the points. lock_ guards the
 * points, mode, position and names, and it is released before calls to the controls, the node or
 * the delegate, which may call back.
 */
#include "app/plugins/looper/DataLooperTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/control/inspectors/DragPayloads.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/uiobjects/button/ButtonUIObject.h"
#include "app/uiobjects/popup/PopUpButtonUIObject.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/osc/OSCAddressSpace.h"
#include "platform/osc/OSCMessage.h"
#include "platform/osc/OSCNode.h"

namespace {
constexpr const char* kModePUBSnapKey = "datRecTrackModePUBSnap";
// The order is a contract: mode n is the item at index n - 1. The pop-up handlers, isRecordTitle()
// and loadSnapshot() depend on these positions.
const char* const kModeTitles[] = {"Solo", "Play", "Rec(New)", "Rec(Add)", "Rec(Over)", "Play Once then Solo"};
constexpr double kFillStep = 1.0 / 60.0;

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

// The caller must hold classLock(). User defaults are read once, on first use; a stored value that
// isn't a dictionary gives way to three built-in presets.
Value& classModePUBSnap() {
    static Value snap = [] {
        Value stored = UserDefaults::standard().objectForKey(kModePUBSnapKey);
        if (stored.isDictionary()) return stored;
        auto preset = [](const char* name, const char* title) {
            return Value::dictionary({{"nam", name}, {"snap", Value::dictionary({{"selectedItemName", title}})}});
        };
        return Value::dictionary(
            {{"selectedItemName", "Play"},
             {"prsts", Value::array({preset("Solo", "Solo"), preset("Play", "Play"), preset("R.New", "Rec(New)")})}});
    }();
    return snap;
}

bool isRecordTitle(const std::string& title) {
    return title == kModeTitles[2] || title == kModeTitles[3] || title == kModeTitles[4];
}

bool timeOrder(const DataLooperTrackValue& a, const DataLooperTrackValue& b) { return a.time < b.time; }
}  // namespace

Value DataLooperTrack::dataLooperTrackModePUBSnap() {
    std::lock_guard guard(classLock());
    return classModePUBSnap();
}

// Anything but a dictionary empties the value in memory and removes the stored one, so the
// built-in presets return when the program next starts, not during this run.
void DataLooperTrack::setDataLooperTrackModePUBSnap(const Value& snap) {
    {
        // The lock covers just the value in memory; user defaults are written after its release.
        std::lock_guard guard(classLock());
        classModePUBSnap() = snap.isDictionary() ? snap : Value();
    }
    if (snap.isDictionary())
        UserDefaults::standard().setObject(kModePUBSnapKey, snap);
    else
        UserDefaults::standard().removeObjectForKey(kModePUBSnapKey);
}

Ref<DataLooperTrack> DataLooperTrack::make() {
    auto t = makeObject<DataLooperTrack>();
    // The callbacks capture the track weakly. The track owns these controls, so a strong capture
    // would form a cycle and keep it alive.
    WeakRef<DataLooperTrack> weak = t;
    t->modePUB_ = PopUpButtonUIObject::make();
    t->modePUB_->addItemsWithTitles(std::vector<std::string>(std::begin(kModeTitles), std::end(kModeTitles)));
    // Loaded before the action is set, so that the preset's selection can't run modePUBUsed() on a
    // half-built track.
    t->modePUB_->loadSnapshotAndOutput(dataLooperTrackModePUBSnap(), false);
    t->modePUB_->setTarget(t);
    t->modePUB_->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        if (auto s = weak.lock()) s->modePUBUsed();
    });
    t->valueSlider_ = SliderUIObject::make();
    t->valueSlider_->setSliderName(std::string("Value"));
    t->valueSlider_->setTarget(t);
    t->valueSlider_->setAction([weak](const Ref<Object>&, const Ref<Object>&) {
        if (auto s = weak.lock()) s->valueSliderUsed();
    });
    t->lockButton_ = ButtonUIObject::make();
    t->lockButton_->setTitle("lock");
    t->lockButton_->setTitle2("unlock");
    t->lockButton_->setButtonType(ButtonUIObject::kToggle);
    // Comes last because setMode() asks the lock button and may move the pop-up, so both must
    // exist. A new track thus starts in Solo whatever the presets select.
    t->setMode(kSolo);
    return t;
}

void DataLooperTrack::prepareToBeDeleted() {
    if (deleted()) return;
    // Read first, while node_ can still supply it; it is needed below to take the node out of the
    // address space.
    std::string address = nodeAddress();
    Object::prepareToBeDeleted();
    for (const Ref<KXUIObject>& control :
         {Ref<KXUIObject>(modePUB_), Ref<KXUIObject>(valueSlider_), Ref<KXUIObject>(lockButton_)})
        if (control) control->prepareToBeDeleted();
    if (!address.empty()) OSCAddressSpace::mainAddressSpace()->setNode(nullptr, address);
    std::lock_guard guard(lock_);
    node_.reset();
}

std::string DataLooperTrack::description() const {
    const std::string n = name();
    char buf[64];
    if (n.empty()) {
        std::snprintf(buf, sizeof buf, "<DatRecTrack %p>", static_cast<const void*>(this));
        return buf;
    }
    return "<DatRecTrack " + n + ">";
}

void DataLooperTrack::setTrackDelegate(const std::shared_ptr<DataLooperTrackDelegate>& delegate) {
    std::lock_guard guard(lock_);
    delegate_ = delegate;
}

// Returns a strong reference, or null if the delegate is gone, so the delegate can't disappear
// while the caller is using it.
std::shared_ptr<DataLooperTrackDelegate> DataLooperTrack::trackDelegate() const {
    std::lock_guard guard(lock_);
    return delegate_.lock();
}

void DataLooperTrack::setRecorder(const std::shared_ptr<DataLooperTrackRecorder>& recorder) {
    std::lock_guard guard(lock_);
    recorder_ = recorder;
}

std::shared_ptr<DataLooperTrackRecorder> DataLooperTrack::recorder() const {
    std::lock_guard guard(lock_);
    return recorder_.lock();
}

// The node's address is built from the recorder's plugin name and the track's name, as in
// "/looper/kick", so the recorder should be set before the name. A track that has a node keeps it
// under the new address; otherwise the node at that address is found or created.
void DataLooperTrack::setName(const std::string& name) {
    if (deleted()) return;
    auto r = recorder();
    const std::string address = "/" + (r ? r->pluginName() : std::string()) + "/" + name;
    Ref<OSCNode> node;
    {
        std::lock_guard guard(lock_);
        name_ = name;
        node = node_.lock();
    }
    auto& space = OSCAddressSpace::mainAddressSpace();
    if (node) {
        if (node->fullName() != address) space->renameAddress(node->fullName(), address);
    } else if ((node = space->findNodeForAddress(address, true))) {
        node->setNodeType(kOSCNodeTypeNumber);
        std::lock_guard guard(lock_);
        node_ = node;
    }
    // The controls' descriptions contain the track's name, so they are built again from the stored
    // base text.
    setUIItemDescription(description_);
}

std::string DataLooperTrack::name() const {
    std::lock_guard guard(lock_);
    return name_;
}

Ref<OSCNode> DataLooperTrack::node() const {
    std::lock_guard guard(lock_);
    return node_.lock();
}

std::string DataLooperTrack::nodeAddress() const {
    auto n = node();
    return n ? n->fullName() : std::string();
}

// Without a lock button the track counts as locked, which refuses recording.
bool DataLooperTrack::locked() const { return !lockButton_ || lockButton_->intValue() == 1; }

int64_t DataLooperTrack::mode() const {
    std::lock_guard guard(lock_);
    return mode_;
}

// Derived from the mode alone, so a track still waiting to start or to stop a recording reports
// that it is recording.
int64_t DataLooperTrack::status() const {
    const int64_t m = mode();
    if (m == kSolo) return kStatusSolo;
    if (m == kPlay || m == kPlayOnceThenSolo) return kStatusPlaying;
    if (isRecordMode(m)) return kStatusRecording;
    return kStatusNone;
}

bool DataLooperTrack::waitingToStart() const {
    std::lock_guard guard(lock_);
    return waitingToStart_;
}

bool DataLooperTrack::waitingToStop() const {
    std::lock_guard guard(lock_);
    return waitingToStop_;
}

// The waiting states are shown only for a named track: "kick (Waiting to REC)", but plain "REC"
// without a name.
std::string DataLooperTrack::trackLabel() const {
    std::lock_guard guard(lock_);
    const bool named = !name_.empty();
    switch (mode_) {
        case kNone: return name_;
        case kSolo: return named ? name_ + " (solo)" : "solo";
        case kPlay:
        case kPlayOnceThenSolo: return named ? name_ + " (play)" : "play";
        case kRecNew:
        case kRecAdd:
        case kRecOver:
            if (!named) return "REC";
            if (waitingToStart_) return name_ + " (Waiting to REC)";
            if (waitingToStop_) return name_ + " (REC, waiting to Stop)";
            return name_ + " (REC)";
        default: return {};
    }
}

void DataLooperTrack::modePUBUsed() {
    if (deleted()) return;
    const int32_t i = modePUB_->indexOfSelectedItem();
    if (isRecordMode(i + 1) && locked()) {
        // Puts the pop-up back on the mode in force, since the refused item is already selected by
        // the time this runs.
        modePUB_->selectItemAtIndex(int32_t(mode() - 1), false);
        return;
    }
    setMode(i + 1);
}

// Changes the mode at once, with one exception: leaving a record mode while the recorder wants
// recording continued leaves mode_ as it is and notes the new mode for applyClockTime() to apply
// at the next measure. The follow-up work runs only if the mode really changed.
void DataLooperTrack::setMode(int64_t n) {
    if (deleted()) return;
    const bool isLocked = locked();
    auto r = recorder();
    // Asked before the lock: the looper's options have their own.
    const bool continueRec = r && r->continueRecording();
    const bool waitStart = r && r->waitToStart();
    bool followup = false;
    int64_t newMode = 0, oldMode = 0;
    {
        std::unique_lock guard(lock_);
        const int64_t old = mode_;
        // The lock stops only the step into recording. A track that already records may still
        // change from one record mode to another.
        if (!isRecordMode(old) && isRecordMode(n) && isLocked) {
            guard.unlock();
            modePUB_->selectItemAtIndex(int32_t(old - 1), false);
            return;
        }
        if (isRecordMode(old) && !isRecordMode(n)) {
            waitingToStart_ = false;
            // From Rec(New) to Play, for example, mode_ stays Rec(New), so points are still
            // recorded until the measure ends, and trackModeAfterStop_ holds Play.
            if (continueRec) {
                trackModeAfterStop_ = n;
                waitingToStop_ = true;
            } else {
                lastMode_ = old;
                mode_ = n;
                waitingToStop_ = false;
                followup = n != old;
            }
        } else {
            lastMode_ = old;
            mode_ = n;
            waitingToStop_ = false;
            // Waiting applies only on entry from a mode that doesn't record. Moving between record
            // modes goes on without a pause, and also cancels a pending stop.
            waitingToStart_ = !isRecordMode(old) && isRecordMode(n) ? waitStart : false;
            followup = n != old;
        }
        newMode = mode_;
        oldMode = lastMode_;
    }
    // Called with the lock released, because the follow-up takes lock_ itself.
    if (followup) followupAfterSetNewMode(newMode, oldMode);
    bump();
}

// Makes a finished recording end near a whole measure, since the loop's length is the last point's
// time, rounded. It either cuts a short overrun or fills up the last measure.
void DataLooperTrack::finishRecording() {
    auto r = recorder();
    const bool truncate = r && r->truncateFlag();
    const double threshold = r ? r->truncateThreshold() : 0.0;
    std::lock_guard guard(lock_);
    const double t = vals_.empty() ? 0.0 : vals_.back().time;
    const double v = vals_.empty() ? 0.0 : vals_.back().value;
    // With a threshold of 0.1 and a last point at 4.05, the fraction 0.05 is below it. The point
    // found at or before 4 and those after it go, so a recording with points at 3.98 and 4.01 ends
    // at 3.98 only if another point lies at 4; the loop still rounds to 4.
    if (truncate && std::fmod(t, 1.0) < threshold) {
        const int64_t i = ::indexOfValueLessThanOrEqualToTime(vals_, std::floor(t));
        if (i != kLooperNotFound) vals_.erase(vals_.begin() + i, vals_.end());
    } else if (!vals_.empty()) {
        // The last value held to the end of its measure, in steps of 1/60 measure.
        const double end = std::ceil(t);
        // A last point at 3.96 gains 3.9767 and 3.9933, and the next step, 4.01, stops the loop.
        // Without the fill a recording that ends at 3.2 would round to a loop of 3 measures and
        // lose its end. A last point exactly on a measure adds nothing.
        for (int k = 1; k <= 60; ++k) {
            const double s = t + k * kFillStep;
            if (!(s < end)) break;
            vals_.push_back({s, v});
        }
    }
}

void DataLooperTrack::followupAfterSetNewMode(int64_t newMode, int64_t oldMode) {
    if (newMode >= 1) modePUB_->selectItemAtIndex(int32_t(newMode - 1), false);
    // Must come before the lock below, because finishRecording() takes lock_ itself.
    if (isRecordMode(oldMode) && !isRecordMode(newMode)) finishRecording();
    std::unique_lock guard(lock_);
    if (!isRecordMode(oldMode) && isRecordMode(newMode)) {
        // Copied before Rec(New) clears the points. A change between record modes doesn't come
        // through here, so the copy stays the state before the whole recording.
        valsBeforeRecording_ = vals_;
        // A recording that goes on from the current position starts inside the loop: Solo
        // keeps counting measures, which would append far past its end.
        if (newMode != kRecNew) {
            // The whole measures wrap and the fraction is kept, to stay in step with the clock:
            // position 9.25 in a loop of 4 becomes 1 + 0.25 = 1.25. An empty track starts in
            // measure 0.
            const double whole = std::floor(lastTime_), fraction = lastTime_ - whole;
            const double length = loopLengthLocked();
            lastTime_ = (length > 0 ? std::fmod(whole, length) : 0.0) + fraction;
        }
    }
    if (newMode == kPlay || newMode == kPlayOnceThenSolo) lastTime_ = 0;
    if (newMode == kRecNew) {
        lastTime_ = 0;
        vals_.clear();
        // Gives the new recording a value at its very start, before the clock's first tick.
        vals_.push_back({0, sliderValue_});
    }
    auto delegate = delegate_.lock();
    guard.unlock();
    if (delegate) delegate->trackModeChanged(*this, newMode, oldMode);
}

// Keeps a copy of the slider's value under lock_, where applyClockTime() can read it without
// asking the control.
void DataLooperTrack::valueSliderUsed() {
    if (deleted()) return;
    const double v = valueSlider_->doubleValue();
    std::lock_guard guard(lock_);
    sliderValue_ = v;
}

double DataLooperTrack::sliderValue() const {
    std::lock_guard guard(lock_);
    return sliderValue_;
}

DataLooperTrackValues DataLooperTrack::values() const {
    std::lock_guard guard(lock_);
    return vals_;
}

DataLooperTrackValues DataLooperTrack::valuesBeforeRecording() const {
    std::lock_guard guard(lock_);
    return valsBeforeRecording_;
}

size_t DataLooperTrack::valueCount() const {
    std::lock_guard guard(lock_);
    return vals_.size();
}

// Replaces the points with edited ones after dropping those with a non-finite number or negative
// time and sorting the rest, since the index and interpolation lookups work on points in time
// order. Returns false, with the points unchanged, if the track is deleted or recording. An empty
// list is accepted and clears the track.
bool DataLooperTrack::editCompleteLoadTrackVals(DataLooperTrackValues values) {
    if (deleted()) return false;
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const DataLooperTrackValue& v) {
                                    return !std::isfinite(v.time) || !std::isfinite(v.value) || v.time < 0;
                                }),
                 values.end());
    // Stable, so points at the same time keep the order they were given in.
    std::stable_sort(values.begin(), values.end(), timeOrder);
    {
        std::lock_guard guard(lock_);
        if (isRecordMode(mode_)) {
            KXLog("\t\terr: %s refused an edit of track %s while it records",
                  "-[DataLooperTrack editCompleteLoadTrackVals:]", name_.c_str());
            return false;
        }
        vals_ = std::move(values);
    }
    bump();
    return true;
}

double DataLooperTrack::trackValsMaxDuration() const {
    std::lock_guard guard(lock_);
    // -1 tells an empty track from one whose only point is at 0.
    return vals_.empty() ? -1.0 : vals_.back().time;
}

// The caller must hold lock_. A last point at 3.98 gives 4 measures and one at 0.3 gives 0, a
// length with which Play puts out the slider's value instead of looping.
double DataLooperTrack::loopLengthLocked() const { return vals_.empty() ? 0.0 : std::round(vals_.back().time); }

double DataLooperTrack::loopLength() const {
    std::lock_guard guard(lock_);
    return loopLengthLocked();
}

int64_t DataLooperTrack::indexOfValueLessThanOrEqualToTime(double t) const {
    std::lock_guard guard(lock_);
    if (vals_.empty()) return kLooperNotFound;
    // A single point is the answer for whatever time is asked, even one before it.
    if (vals_.size() == 1) return 0;
    return ::indexOfValueLessThanOrEqualToTime(vals_, t);
}

double DataLooperTrack::interpolatedValueForTime(double t) const {
    std::lock_guard guard(lock_);
    // The leading :: is needed: without it the name would find this method instead of the free
    // function.
    return ::interpolatedValueForTime(vals_, t);
}

double DataLooperTrack::lastTime() const {
    std::lock_guard guard(lock_);
    return lastTime_;
}

// Moves the track to another measure and keeps its place within it: position 2.75 with 5 measures
// becomes 5.75.
void DataLooperTrack::setIntegralNumberOfMeasures(int64_t measures) {
    std::lock_guard guard(lock_);
    lastTime_ = double(measures) + (lastTime_ - std::floor(lastTime_));
}

// Handles one tick of the clock, with t in measures. Under the lock it works out the position B,
// lets the mode pick the value v and edit the points, and stores the position. Publishing and mode
// follow-ups wait until the lock is released, which is why the decisions are carried out in local
// variables. An empty v means there is nothing to put out on this tick.
void DataLooperTrack::applyClockTime(double t) {
    if (deleted() || !std::isfinite(t)) return;
    std::optional<double> v;
    bool endedWait = false, toSolo = false;
    int64_t newMode = 0, oldMode = 0;
    Ref<OSCNode> node;
    {
        // In here x is the clock's fraction of a measure and w the track's position at the last
        // tick.
        std::lock_guard guard(lock_);
        const double x = t - std::floor(t);
        const double w = lastTime_;
        bool measureStart = false;
        if (!std::isnan(lastClock_) && std::floor(t) != std::floor(lastClock_)) {
            // A new measure of the clock: also after a jump or a restart of the clock.
            measureStart = true;
        } else if (!std::isnan(lastClock_) && t < lastClock_) {
            // Back inside the same measure: wait until the clock passes where it was.
            if (!backLogged_)
                KXLog("\t\terr: bailing, %s- passed time was %f, last time partial was %f",
                      "-[DataLooperTrack applyClockTime:]", x, lastClock_ - std::floor(lastClock_));
            backLogged_ = true;
            return;
        }
        backLogged_ = false;
        // The position takes its fraction from the clock but counts its own measures. With w = 1.9
        // and the clock going from 5.9 to 6.05, B = 1 + 1 + 0.05 = 2.05. A jump over several
        // measures still counts as one.
        double B = std::floor(w) + (measureStart ? 1.0 : 0.0) + x;
        if (!std::isnan(lastClock_) && t == lastClock_) return;
        lastClock_ = t;
        if (B == w) return;
        node = node_.lock();
        const double h = sliderValue_;
        const double L = loopLengthLocked();
        auto appendAtB = [&] { vals_.push_back({B, h}); };
        switch (mode_) {
            case kSolo: v = h; break;
            case kPlay:
                if (L <= 0) {
                    v = h;
                } else {
                    // In a loop of 4 measures, 4.05 wraps to 0.05. The wrapped value is stored as
                    // the position, so it doesn't keep growing.
                    B = std::fmod(B, L);
                    v = ::interpolatedValueForTime(vals_, B);
                }
                break;
            case kRecNew:
                // Until the measure starts, the slider is passed through and nothing is recorded.
                if (waitingToStart_ && !measureStart) {
                    v = h;
                } else if (waitingToStart_) {
                    waitingToStart_ = false;
                    // Restarts the position at the top of the measure, so the recording counts its
                    // time from 0 and not from the time spent waiting.
                    B = std::floor(x);
                    if (B > 0 && vals_.empty()) vals_.push_back({0, h});
                    appendAtB();
                    // A pending stop ends here without adding a point, so the recording doesn't
                    // spill into the new measure.
                    v = h;
                } else if (waitingToStop_ && measureStart) {
                    endedWait = true;
                    v = h;
                } else {
                    // Skips a position earlier than the last point, which keeps the points in time
                    // order.
                    if (vals_.empty() || B >= vals_.back().time) appendAtB();
                    v = h;
                }
                break;
            case kRecAdd:
                // No waiting is needed here: existing points are played until the position passes
                // the last one, and only then are new ones appended.
                if (waitingToStart_) waitingToStart_ = false;
                if (waitingToStop_ && measureStart) {
                    endedWait = true;
                } else {
                    const double lastPoint = vals_.empty() ? 0.0 : vals_.back().time;
                    if (B > lastPoint) {
                        // A first point away from 0 gets a partner at 0, so the loop has a value
                        // from its start.
                        if (vals_.empty() && B != 0) vals_.push_back({0, h});
                        appendAtB();
                        v = h;
                    } else {
                        v = ::interpolatedValueForTime(vals_, B);
                    }
                }
                break;
            case kRecOver: {
                if (L > 0) B = std::fmod(B, L);
                if (waitingToStart_ && !measureStart) {
                    v = ::interpolatedValueForTime(vals_, B);
                    break;
                }
                if (waitingToStart_) waitingToStart_ = false;
                if (waitingToStop_ && measureStart) {
                    endedWait = true;
                    v = h;
                    break;
                }
                // Overdubbing replaces the points after the last position p, up to and including
                // B, by a single one at B. first and end bound that range as indexes, with end
                // exclusive. With points at 0, 1 and 2, p = 0.9 and B = 1.1 give first = 1 and end
                // = 2, so the point at 1 makes way for one at 1.1.
                const double p = L > 0 ? std::fmod(w, L) : w;
                const int64_t i = ::indexOfValueLessThanOrEqualToTime(vals_, p);
                const int64_t e = ::indexOfValueLessThanOrEqualToTime(vals_, B);
                const int64_t first = i == kLooperNotFound ? 0 : i + 1;
                const int64_t end = e == kLooperNotFound ? 0 : e + 1;
                // No old point was passed since the last tick, so the new one is simply inserted
                // in its place.
                if (first == end) {
                    vals_.insert(vals_.begin() + end, {B, h});
                } else if (end > first) {
                    vals_.erase(vals_.begin() + first, vals_.begin() + end);
                    vals_.insert(vals_.begin() + first, {B, h});
                } else {
                    // The position has wrapped, say from 3.95 to 0.05. The tail goes first, so
                    // that erasing the head can't shift the index it starts at; then the slider's
                    // value is written at 0 and at B.
                    vals_.erase(vals_.begin() + first, vals_.end());
                    vals_.erase(vals_.begin(), vals_.begin() + std::min<int64_t>(end, int64_t(vals_.size())));
                    vals_.insert(vals_.begin(), {0, h});
                    vals_.insert(vals_.begin() + 1, {B, h});
                }
                v = h;
                break;
            }
            case kPlayOnceThenSolo:
                // Ends at the last point itself and not at the rounded loop length. An empty track
                // compares with -1 and so goes to Solo at once.
                if (B >= (vals_.empty() ? -1.0 : vals_.back().time)) {
                    toSolo = true;
                } else {
                    v = ::interpolatedValueForTime(vals_, B);
                }
                break;
            default: break;
        }
        if (toSolo) {
            // Nothing published and the position kept.
        } else {
            // The put-off mode change takes effect here, under the same lock as the position.
            if (endedWait) {
                waitingToStop_ = false;
                lastMode_ = mode_;
                mode_ = trackModeAfterStop_;
                newMode = mode_;
                oldMode = lastMode_;
            }
            lastTime_ = B;
        }
    }
    if (toSolo) {
        // setMode() takes lock_ itself, so this has to wait until the block above has ended.
        setMode(kSolo);
        return;
    }
    bump();
    if (node && v) {
        Ref<OSCMessage> msg = OSCMessage::createWithAddress(node->fullName());
        msg->addDouble(*v);
        node->dispatchMessage(msg);
    }
    // Comes after the value is sent, so this tick's output goes out before the points are trimmed
    // or filled and the delegate hears of the change.
    if (endedWait) followupAfterSetNewMode(newMode, oldMode);
    if (v) valueSlider_->setDoubleValueAndOutput(*v, false, true);
}

// Offers the track's node as the source for either a switch or a number receiver. A track without
// a node has no address to offer and gives a null Value.
Value DataLooperTrack::createDragSourceSnapDict() const {
    const std::string address = nodeAddress();
    if (address.empty()) {
        KXLog("\t\terr: sender nil, bailing %s", "-[DataLooperTrack createDragSourceSnapDict]");
        return Value();
    }
    Value toggle = BoolNodeReceiver::createGenericValFromInputSnapshot();
    toggle.set("src", address);
    Value value = FloatNodeReceiver::createGenericSnapshot();
    value.set("src", address);
    return Value::dictionary({{"BoolNodeReceiver", toggle}, {"FloatNodeReceiver", value}});
}

std::optional<Value::Data> DataLooperTrack::dataSourceDragPayload() const {
    const Value dict = createDragSourceSnapDict();
    if (!dict.isDictionary()) return std::nullopt;
    return dragpayloads::encodeDataSource("FloatNodeReceiver", dict["FloatNodeReceiver"]);
}

// The controls are asked before lock_ is taken. Parts with nothing to save are left out, and
// loadSnapshot() resets or clears what it doesn't find. It doesn't read the name, which whoever
// restores the track has to set.
Value DataLooperTrack::createSnapshot() {
    if (deleted()) return Value();
    Value snap = Value::dictionary();
    if (Value s = modePUB_->createSnapshot(); !s.isNull()) snap.set("modePUB", std::move(s));
    if (Value s = valueSlider_->createSnapshot(); !s.isNull()) snap.set("valSlider", std::move(s));
    if (Value s = lockButton_->createSnapshot(); !s.isNull()) snap.set("lockBtn", std::move(s));
    std::lock_guard guard(lock_);
    if (!vals_.empty()) snap.set("data", Value(looperdata::encode(vals_)));
    if (!name_.empty()) snap.set("name", name_);
    return snap;
}

void DataLooperTrack::loadSnapshot(const Value& snap) {
    if (deleted()) return;
    // A saved record mode comes back as Play: opening a project never starts a recording.
    Value modeSnap = snap["modePUB"];
    if (modeSnap.isDictionary() && isRecordTitle(modeSnap["selectedItemName"].toString()))
        modeSnap.set("selectedItemName", kModeTitles[1]);
    // The points first, so that the mode the pop-up sets plays them.
    DataLooperTrackValues loaded;
    if (snap["data"].isData()) loaded = looperdata::decode(snap["data"].asData(), "-[DataLooperTrack loadSnapshot:]");
    {
        std::lock_guard guard(lock_);
        // A snapshot without data clears the points.
        vals_ = std::move(loaded);
    }
    struct Entry {
        KXUIObject* control;
        const Value& value;
    };
    // The order matters: the lock button comes before the pop-up, because a mode change asks
    // locked(). A control missing from the snapshot goes back to its default, so nothing of the
    // previous state is left in it.
    for (const Entry& e : {Entry{lockButton_.get(), snap["lockBtn"]}, Entry{valueSlider_.get(), snap["valSlider"]},
                           Entry{modePUB_.get(), modeSnap}}) {
        if (e.value.isDictionary())
            e.control->loadSnapshot(e.value);
        else
            e.control->resetToDefault();
    }
    {
        std::lock_guard guard(lock_);
        // Starts the loop from its beginning even if the mode didn't change and so no follow-up
        // reset the position.
        lastTime_ = 0;
    }
    bump();
}

// Keeps the bare text so that setName() can build the descriptions again. "Looper" on a track
// named kick gives "Looper -> Track 'kick'" for the slider, and the same with " -> Mode" for the
// pop-up.
void DataLooperTrack::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    std::string r;
    {
        std::lock_guard guard(lock_);
        description_ = description;
        r = description + " -> Track '" + name_ + "'";
    }
    modePUB_->setUIItemDescription(r + " -> Mode");
    valueSlider_->setUIItemDescription(r);
}
