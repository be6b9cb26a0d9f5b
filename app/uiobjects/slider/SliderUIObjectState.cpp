// SliderUIObject: marks, presets, snapshots, texts, colours and inspection.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

#include "app/foundation/additions/StringAdditions.h"
#include "app/foundation/ground/AppServices.h"
#include "app/uiobjects/slider/SliderBadges.h"
#include "app/uiobjects/slider/SliderUIObject.h"
#include "app/uiobjects/slider/SliderUIObjectControl.h"
#include "platform/basics/KXWorkerGroup.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/LockedValue.h"
#include "platform/foundation/Log.h"

namespace {
// Shared by all sliders and read each time inspectorStringForNormalizedValue formats a plain
// number, so a new separator shows from the next formatting on. Atomic because no lock covers it.
std::atomic<char> gDecimalSeparator{'.'};
}  // namespace

// ---- marks

std::vector<double> SliderUIObject::markValues() const {
    std::vector<double> values;
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) { values.push_back(m->markValue()); });
    return values;
}

// Takes a normalized value but returns the found mark's own value, which is in the display range.
std::optional<double> SliderUIObject::findMarkClosestToVal(double normalized, double proximity) const {
    auto m = findMarkObjectClosestToVal(normalized, proximity);
    return m ? std::optional<double>(m->markValue()) : std::nullopt;
}

Ref<SliderUIObjectMark> SliderUIObject::createNewMark() { return createMarkWithRangedValue(rangedValue()); }

// Refuses a value that is not finite, since a NaN has no place in the sorted order the mark
// searches rely on. The mark is added and sorted in before the delegate and the views hear of it.
// While a preset is being loaded the delegate is not told here; the loading code tells it once.
Ref<SliderUIObjectMark> SliderUIObject::createMarkWithRangedValue(double ranged) {
    if (deleted() || !std::isfinite(ranged)) return nullptr;
    if (markArray_->count() >= kMaxMarks) {
        KXLog("\t\terr: %s - a slider holds at most %zu marks", "-[SliderUIObject createMarkWithRangedValue:]",
              kMaxMarks);
        return nullptr;
    }
    auto mark =
        SliderUIObjectMark::createWithSlider(std::static_pointer_cast<SliderUIObject>(shared_from_this()), ranged);
    if (!mark) return nullptr;
    markArray_->lockAddObject(mark);
    sortMarkArray();
    if (!triggeringPreset()) tellDelegateProperty(3);
    allViewsSpritesNeedUpdate();
    return mark;
}

void SliderUIObject::createMarksWithRangedValues(const std::vector<double>& ranged) {
    if (deleted()) return;
    const auto self = std::static_pointer_cast<SliderUIObject>(shared_from_this());
    std::vector<Ref<SliderUIObjectMark>> marks;
    // The min keeps the unsigned subtraction from wrapping: with the array at or above the limit,
    // room is 0 and each finite value is counted as left out.
    const size_t room = kMaxMarks - std::min(kMaxMarks, markArray_->count());
    size_t leftOut = 0;
    for (const double value : ranged) {
        if (!std::isfinite(value)) continue;
        if (marks.size() >= room) {
            ++leftOut;
            continue;
        }
        if (auto mark = SliderUIObjectMark::createWithSlider(self, value)) marks.push_back(std::move(mark));
    }
    // Noted before the move, which hands the vector's contents to addMarks.
    const bool added = !marks.empty();
    addMarks(std::move(marks), leftOut);
    if (added && !triggeringPreset()) tellDelegateProperty(3);
}

// Adds a batch with one sort and one sprite update, however many marks it holds. It does not tell
// the delegate: createMarksWithRangedValues does so outside preset loading, and
// loadMarksFromSnapshot does so regardless.
void SliderUIObject::addMarks(std::vector<Ref<SliderUIObjectMark>> marks, size_t leftOut) {
    if (leftOut > 0)
        KXLog("\t\terr: %s - %zu marks of \"%s\" left out: a slider holds at most %zu", "-[SliderUIObject addMarks:]",
              leftOut, uiItemDescription().c_str(), kMaxMarks);
    if (marks.empty()) return;
    markArray_->lockAddObjectsFromArray(marks);
    sortMarkArray();
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::deleteAllMarks() {
    takeAllAndTearDown(markArray_);
    if (!triggeringPreset()) tellDelegateProperty(3);
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::deleteMarkAtIndex(int32_t index) {
    if (deleted()) return;
    // The mark is taken out of the array first and torn down after, so searches and echoes that
    // start in between no longer find it.
    if (auto m = markArray_->lockTakeObjectAtIndex(index)) m->prepareToBeDeleted();
    if (!triggeringPreset()) tellDelegateProperty(3);
    refreshInspectorTables();
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::deleteMark(const Ref<SliderUIObjectMark>& mark) {
    if (deleted() || !mark) return;
    // Only the call that really removes the mark tears it down. A mark that is not in this
    // slider's array, or that another call has already removed, is left alone.
    if (markArray_->lockRemoveIdenticalPtr(mark.get())) mark->prepareToBeDeleted();
    if (!triggeringPreset()) tellDelegateProperty(3);
    refreshInspectorTables();
    allViewsSpritesNeedUpdate();
}

// The index counts only marks that are not deleted, so with the first of three deleted, index 0 is
// the second. The chosen mark gets its receiver made if need be; the others are looked up with
// madeReceiver, so none is made just to be uninspected. An index that matches no mark, such as -1,
// leaves them all uninspected. The loop runs on a copy, without the array's lock held while the
// inspector is called.
void SliderUIObject::inspectMarkAtIndex(int64_t index) {
    int64_t i = 0;
    for (const auto& m : markArray_->lockCreateArrayCopy()) {
        if (m->deleted()) continue;
        if (i++ == index) {
            if (auto r = m->nodeReceiver(); r && !r->inspected()) BoolNodeReceiver::inspectThisObject(r);
        } else if (auto r = m->madeReceiver(); r && r->inspected()) {
            BoolNodeReceiver::uninspectThisObject(r.get());
        }
    }
}

// Keeps the array ascending by value. findNextMarkForVal and findPrevMarkForVal depend on this
// order, as they stop at the first mark past their margin.
void SliderUIObject::sortMarkArray() {
    markArray_->lockSortUsingComparator([](const Ref<SliderUIObjectMark>& a, const Ref<SliderUIObjectMark>& b) {
        return a->markValueCompare(b.get()) < 0;
    });
    refreshInspectorTables();
}

void SliderUIObject::autoSpaceMarks() {
    size_t n = markArray_->count();
    if (n == 0) return;
    markArray_->writeLocked([&] {
        // Counted again under the write lock, because the array may have changed since the check
        // above.
        size_t count = markArray_->array().size();
        // An odd count of three or more reaches both ends: 3 marks give step 1 / 2 and land on 0,
        // 0.5 and 1. An even count keeps off the ends: 2 marks give step 1 / 3 and land on 1/3 and
        // 2/3. A single mark goes to 0.5. The positions are normalized and rise in array order,
        // and each is converted to the display range when set.
        double step = count % 2 ? (count > 1 ? 1.0 / (count - 1) : 0) : 1.0 / (count + 1);
        double pos = count == 1 ? 0.5 : (count % 2 ? 0 : step);
        markArray_->forEach([&](const Ref<SliderUIObjectMark>& m) {
            m->setMarkValueAndOutput(convertValToRanged(pos), false);
            pos += step;
        });
    });
    refreshInspectorTables();
    if (!triggeringPreset()) tellDelegateProperty(3);
    allViewsSpritesNeedUpdate();
}

Ref<SliderUIObjectMark> SliderUIObject::findMarkToSnapToFromVal(double normalized,
                                                                const UIObjectViewProtocol* view) const {
    double width = view ? view->boundsWidth() : 0;
    // A distance of four units of the view's width, as a fraction of the slider: in a view 200
    // wide it is 4 / 200 = 0.02, so a mark at 0.51 catches a value of 0.5. The first mark in range
    // is taken, not the nearest; use findMarkObjectClosestToVal for that.
    double threshold = 4.0 / width;
    Ref<SliderUIObjectMark> found;
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) {
        if (std::fabs(convertRangedToVal(m->markValue()) - normalized) < threshold) found = m;
        return !found;
    });
    return found;
}

Ref<SliderUIObjectMark> SliderUIObject::findMarkObjectClosestToVal(double normalized, double proximity) const {
    Ref<SliderUIObjectMark> best;
    double bestDist = 16383;
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) {
        double d = std::fabs(convertRangedToVal(m->markValue()) - normalized);
        // A mark exactly at the proximity still counts, while of two equally distant marks the
        // earlier in the array is kept. The distance is measured on normalized values, so the
        // proximity must be normalized too.
        if (d <= proximity && d < bestDist) {
            best = m;
            bestDist = d;
        }
    });
    return best;
}

Ref<SliderUIObjectMark> SliderUIObject::findMarkClosestToRangedVal(double ranged, double proximity) const {
    return findMarkObjectClosestToVal(convertRangedToVal(ranged), proximity);
}

// The margin of 0.01 skips the mark the slider already stands on, so repeated calls move along.
// With marks at 0.2, 0.5 and 0.8, a value of 0.5 finds 0.8, and 0.8 finds none and wraps to the
// first, 0.2. The result is nullptr only when there are no marks.
Ref<SliderUIObjectMark> SliderUIObject::findNextMarkForVal(double normalized) const {
    Ref<SliderUIObjectMark> found;
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) {
        if (convertRangedToVal(m->markValue()) - normalized > 0.01) found = m;
        return !found;
    });
    return found ? found : markArray_->lockFirstObject();
}

// The mirror of findNextMarkForVal: walks from the highest mark down and wraps to the last. With
// marks at 0.2, 0.5 and 0.8, a value of 0.5 finds 0.2, and 0.2 wraps to 0.8.
Ref<SliderUIObjectMark> SliderUIObject::findPrevMarkForVal(double normalized) const {
    Ref<SliderUIObjectMark> found;
    markArray_->readLocked([&] {
        markArray_->reverseForEach([&](const Ref<SliderUIObjectMark>& m) {
            if (normalized - convertRangedToVal(m->markValue()) > 0.01) found = m;
            return !found;
        });
    });
    return found ? found : markArray_->lockLastObject();
}

void SliderUIObject::lockMarks() {
    markArray_->lockForEach([](const Ref<SliderUIObjectMark>& m) { m->lock(); });
    allViewsSpritesNeedUpdate();
}

void SliderUIObject::unlockMarks() {
    markArray_->lockForEach([](const Ref<SliderUIObjectMark>& m) { m->unlock(); });
    allViewsSpritesNeedUpdate();
}

namespace {
// Runs fn on a copy of the shared slider array, so that array's lock is not held meanwhile.
// Entries that follow the slider protocol but are not a SliderUIObject are skipped by the cast.
template <class Fn>
void forEachSlider(Fn&& fn) {
    for (const auto& s : SliderModelProtocol::sliderArray()->lockCreateArrayCopyFromObjects())
        if (auto* slider = dynamic_cast<SliderUIObject*>(s.get())) fn(*slider);
}
}  // namespace

void SliderUIObject::classLockMarks() {
    gSliderMarksLocked.store(true);
    forEachSlider([](SliderUIObject& s) { s.lockMarks(); });
}

void SliderUIObject::classUnlockMarks() {
    gSliderMarksLocked.store(false);
    forEachSlider([](SliderUIObject& s) { s.unlockMarks(); });
}

void SliderUIObject::markUpdated() { refreshInspectorTables(); }

// Shared by both velocity setters, which pass the field to change. Forgetting the last mark
// matters: without it echoSliderMarks would find the current mark unchanged and return, and the
// new velocity would go out only at the next change of mark. The lock is released first because
// echoSliderMarks takes it again.
void SliderUIObject::setEchoVelocity(std::atomic<int32_t>& field, int32_t v) {
    if (deleted()) return;
    field.store(v);
    {
        // The next echo is a full one.
        std::lock_guard lk(lastMarkLock_);
        lastMark_.reset();
    }
    echoSliderMarks();
    refreshInspectorTables();
}

void SliderUIObject::setEchoMarkNoteOnVel(int32_t v) { setEchoVelocity(echoMarkNoteOnVel_, v); }
void SliderUIObject::setEchoMarkNoteOffVel(int32_t v) { setEchoVelocity(echoMarkNoteOffVel_, v); }

// Echoes which mark is nearest to the slider's value, and only when that changes. With a known
// last mark just two receivers are told: the old one false and the new one true. Without one, each
// made receiver gets its state, which brings all of them in step. lastMarkLock_ is taken before
// the array's lock and held to the end, so two threads cannot mix their echoes; keep that order.
void SliderUIObject::echoSliderMarks() {
    if (deleted() || markArray_->count() == 0) return;
    std::lock_guard lk(lastMarkLock_);
    markArray_->readLocked([&] {
        Ref<SliderUIObjectMark> current;
        double best = 1;
        double v = value();
        markArray_->forEach([&](const Ref<SliderUIObjectMark>& m) {
            double d = std::fabs(convertRangedToVal(m->markValue()) - v);
            // Strictly less, so the earlier of two equally near marks wins. A mark a full 1 or
            // more away in normalized terms is never current, and with no current mark every mark
            // echoed to gets false.
            if (d < best) {
                best = d;
                current = m;
            }
        });
        Ref<SliderUIObjectMark> last = lastMark_.lock();
        if (last && current == last) return;
        int32_t on = echoMarkNoteOnVel(), off = echoMarkNoteOffVel();
        markArray_->forEach([&](const Ref<SliderUIObjectMark>& m) {
            auto r = m->madeReceiver();  // an unmade one has no source to echo to
            if (!r) return;
            if (last) {
                if (m == last)
                    r->echoBoolValMIDINoteOffMIDINoteOn(false, off, on);
                else if (m == current)
                    r->echoBoolValMIDINoteOffMIDINoteOn(true, off, on);
            } else {
                r->echoBoolValMIDINoteOffMIDINoteOn(m == current, off, on);
            }
        });
        // Held weakly: once the mark is destroyed, lock() gives nullptr and the next echo is a
        // full one. The same follows when there was no current mark.
        lastMark_ = current;
    });
}

void SliderUIObject::resendLastEchoMsg() {
    markArray_->lockForEach([](const Ref<SliderUIObjectMark>& m) {
        if (auto r = m->madeReceiver()) r->resendLastEchoMsg();
    });
    receiverArray()->lockForEach([](const Ref<KXNodeReceiver>& r) { r->resendLastEchoMsg(); });
}

// ---- presets

Ref<KXUIObjectPreset> SliderUIObject::createNewPreset() {
    if (deleted()) return nullptr;
    auto preset = SliderUIObjectPreset::createWithObject(std::static_pointer_cast<KXUIObject>(shared_from_this()));
    if (!preset) return nullptr;
    preset->setPresetName(getUniquePresetName());
    colorPresetSprites();
    presetArray()->lockAddObject(preset);
    allViewsSpritesNeedUpdate();
    refreshInspectorTables();
    return preset;
}

void SliderUIObject::deletePresetAtIndex(int32_t index) {
    KXUIObject::deletePresetAtIndex(index);
    refreshInspectorTables();
}

void SliderUIObject::presetUpdated(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset) return;
    Value partial = getPartialRelevantColorDict();
    // Chosen by the preset's own receiver, not the slider's, so presets of one slider can show
    // different colours.
    bool sync = preset->nodeReceiver() && preset->nodeReceiver()->enabled();
    Value attribs = partial[sync ? "sync" : "unsync"]["SliderColorPresetTextAttribs"];
    if (!attribs.isNull()) preset->setSpriteFontAttributes(attribs);
    allViewsNeedRender();
    refreshInspectorTables();
}

void SliderUIObject::presetTriggered(const Ref<KXUIObjectPreset>& preset) {
    if (deleted() || !preset || !preset->hasSnap()) return;
    // A preset of another type has no mask and restores everything.
    auto sp = std::dynamic_pointer_cast<SliderUIObjectPreset>(preset);
    // The mask governs this trigger only; later local loads restore every part again.
    setLocalPresetUpdateFlag(sp ? sp->presetUpdateFlag() : 31);
    loadLocalSnapshot(preset->snap());
    setLocalPresetUpdateFlag(31);
}

// ---- snapshots

Value SliderUIObject::createLocalSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createLocalSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    snap.set("val", value());
    {
        // Flag and duration are read under one lock, so they belong together. A slider on the
        // global duration stores only the flag, and its own duration is not saved.
        std::lock_guard lk(smoothLock_);
        if (smoothUseGlobalDuration_)
            snap.set("glSmth", true);
        else if (smoothDuration_ != 0)
            snap.set("smth", smoothDuration_);
    }
    if (minEnv() != 0) snap.set("minEnv", minEnv());
    if (maxEnv() != 1) snap.set("maxEnv", maxEnv());
    if (sliderMode() != 0) snap.set("sliderMode", sliderMode());
    Value marks = Value::array();
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) { m->addSnapshotToArray(marks); });
    if (!marks.empty()) snap.set("markArray", std::move(marks));
    return snap;
}

// Adds what belongs to the slider but not to a preset: the UI lock and the echo velocities. As in
// the local snapshot, a missing key stands for the default, here unlocked, 127 and 0.
Value SliderUIObject::createSnapshot() {
    if (deleted()) return Value();
    Value snap = KXUIObject::createSnapshot();
    if (snap.isNull()) snap = Value::dictionary();
    if (lockUIFlag()) snap.set("lck", true);
    if (echoMarkNoteOnVel() != 127) snap.set("echMNOn", echoMarkNoteOnVel());
    if (echoMarkNoteOffVel() != 0) snap.set("echMNOff", echoMarkNoteOffVel());
    return snap;
}

namespace {
// A number that is finite, or nullopt; malformed entries leave the part unchanged.
std::optional<double> finiteNumber(const Value& v) {
    if (!v.isNumber()) return std::nullopt;
    double d = v.toDouble();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}
}  // namespace

void SliderUIObject::loadSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted()) return;
    const SnapshotLoading loading(*this);
    // Clears a narrower mask before the base load, so that sender and receiver arrays are not
    // filtered by it.
    setLocalPresetUpdateFlag(31);
    if (!snap.isNull()) {
        // Clamped as 64-bit before the cast, so a huge number cannot wrap into range: 200 becomes
        // 127 and -5 becomes 0. The velocities go in before the base load, so marks echoed after
        // this point use them.
        setEchoMarkNoteOnVel(static_cast<int32_t>(std::clamp<int64_t>(snap["echMNOn"].toInt(127), 0, 127)));
        setEchoMarkNoteOffVel(static_cast<int32_t>(std::clamp<int64_t>(snap["echMNOff"].toInt(0), 0, 127)));
    }
    KXUIObject::loadSnapshotAndOutput(snap, output);
    if (!snap.isNull()) setLockUIFlag(snap["lck"].toBool(false));
}

void SliderUIObject::loadEnvelopeFromSnapshot(const Value& snap) {
    double lo = finiteNumber(snap["minEnv"]).value_or(0), hi = finiteNumber(snap["maxEnv"]).value_or(1);
    // The order keeps the minimum below the maximum between the two calls. Going from 0 - 0.3 to
    // 0.5 - 0.9, the new minimum is above the old maximum, so the maximum is raised first. Going
    // from 0.6 - 0.9 to 0.1 - 0.4, the minimum is lowered first, as a maximum of 0.4 would fall
    // below the old 0.6.
    if (lo >= maxEnv()) {
        setMaxEnv(hi, false);
        setMinEnv(lo, false);
    } else {
        setMinEnv(lo, false);
        setMaxEnv(hi, false);
    }
}

// Replaces the marks rather than merging them. It tells the delegate itself, because the calls it
// makes keep quiet while triggeringPreset is set, as it is during a local load.
void SliderUIObject::loadMarksFromSnapshot(const Value& snap) {
    const auto& marks = snap["markArray"].asArray();
    if (!marks.empty()) {
        deleteAllMarks();
        // Made apart and sorted once when all are added.
        const auto self = std::static_pointer_cast<SliderUIObject>(shared_from_this());
        // Each new mark starts at the slider's present value and then takes its state from its own
        // snapshot entry. If that value is not finite, no marks are made.
        const double at = rangedValue();
        std::vector<Ref<SliderUIObjectMark>> loaded;
        size_t leftOut = 0;
        for (const auto& m : marks) {
            if (!m.isDictionary() || deleted() || !std::isfinite(at)) continue;
            if (loaded.size() >= kMaxMarks) {
                ++leftOut;
                continue;
            }
            if (auto mark = SliderUIObjectMark::createWithSlider(self, at)) {
                mark->loadSnapshot(m);
                loaded.push_back(std::move(mark));
            }
        }
        addMarks(std::move(loaded), leftOut);
        tellDelegateProperty(3);
        echoSliderMarks();
    } else if (markArray_->count() > 0) {
        // createLocalSnapshot writes no "markArray" for a slider without marks, so a missing or
        // empty one means that the present marks must go.
        deleteAllMarks();
        tellDelegateProperty(3);
    }
}

// Restores the parts whose bits are in the mask: 5 (1 + 4) brings back value, curve and marks but
// leaves senders, receivers and envelope. Smoothing is outside the mask and is always loaded. The
// sender and receiver loaders read the mask for themselves, so it has to stay set until this call
// is over.
void SliderUIObject::loadLocalSnapshotAndOutput(const Value& snap, bool output) {
    if (deleted() || !snap.isDictionary()) return;
    const SnapshotLoading loading(*this);
    int32_t mask = localPresetUpdateFlag();
    setTriggeringPreset(true);
    setSmoothUseGlobalDuration(snap["glSmth"].toBool(false));
    if (!smoothUseGlobalDuration()) setSmoothDuration(finiteNumber(snap["smth"]).value_or(0));
    KXUIObject::loadLocalSnapshotAndOutput(snap, output);
    // Set again so that the steps below run with the flag on, whatever the base load left it at.
    setTriggeringPreset(true);
    // The envelope is put in place before the value is set.
    if (mask & 16) loadEnvelopeFromSnapshot(snap);
    std::optional<double> val = finiteNumber(snap["val"]);
    if (mask & 1) {
        int64_t mode = snap["sliderMode"].toInt(0);
        // A missing mode means 0, and any number other than 1 is also taken as 0. A missing or
        // malformed value leaves the slider where it is.
        setSliderMode(mode == 1 ? 1 : 0);
        if (val) setDoubleValue(*val, output);
    }
    if ((mask & 8) && usingAReceiver()) {
        lastReceivedMouseValue_.store(val.value_or(0));
        setSoftTakeoverFlag(true);
    }
    // Marks come after the value, because loading them echoes the mark nearest to value(). Loaded
    // earlier, they would echo for the old position.
    if (mask & 4) loadMarksFromSnapshot(snap);
    setTriggeringPreset(false);
    refreshInspectorTables();
}

void SliderUIObject::loadSenderSnapArray(const Value& array) {
    if (localPresetUpdateFlag() & 2) KXUIObject::loadSenderSnapArray(array);
}

void SliderUIObject::loadReceiverSnapArray(const Value& array) {
    if (!(localPresetUpdateFlag() & 8)) return;
    KXUIObject::loadReceiverSnapArray(array);
    // With no receivers left there is none to report a change of its enable flag, so the handler
    // is called directly, with nullptr.
    if (receiverArray()->count() == 0) floatReceiverEnableFlagChanged(nullptr);
}

bool SliderUIObject::_isB7SnapDict(const Value& dict) { return dict.isDictionary() && dict.has("behaviorFlag"); }

// Translates the older dictionary into the keys loadLocalSnapshotAndOutput reads; anything without
// "behaviorFlag" gives a null Value. The envelope ends are compared as floats, so a stored
// 1.00000001 counts as 1 and is left out like any default. An end that is kept is copied at its
// full precision.
Value SliderUIObject::_convertB7SnapDict(const Value& old) {
    if (!_isB7SnapDict(old)) return Value();
    Value snap = Value::dictionary();
    if (old.has("value")) snap.set("val", old["value"]);
    if (old.has("minenv") && static_cast<float>(old["minenv"].toDouble()) != 0) snap.set("minEnv", old["minenv"]);
    if (old.has("maxenv") && static_cast<float>(old["maxenv"].toDouble()) != 1) snap.set("maxEnv", old["maxenv"]);
    Value r = FloatNodeReceiver::_convertB7SliderSnapDict(old);
    // An empty receiver snapshot (no old source) would be skipped on loading; it is left out.
    if (r.isDictionary() && !r.empty()) snap.set("rcvrs", Value::array({r}));
    return snap;
}

// ---- texts and display modes

std::optional<std::string> SliderUIObject::displayStringForNormalizedValue(double n) const {
    if (deleted()) return std::nullopt;
    double r = convertValToRanged(n);
    // One lock covers the modes and their settings, so a text is not built from a mode and a rate
    // of different moments. SMPTE is tested before clock, and with neither on the plain number is
    // shown.
    std::lock_guard lk(valDisplayModeLock_);
    if (SMPTEMode_) return strings::smpteStringForTimeInSeconds(r, SMPTEFPS_);
    if (clockMode_) return strings::clockStringForTimeInMeasures(r, clockDivisions_, clockSubDivisions_);
    return formatTwoDecimals(r);
}

std::optional<std::string> SliderUIObject::displayValueString() const {
    return displayStringForNormalizedValue(value());
}

std::optional<std::string> SliderUIObject::inspectorStringForNormalizedValue(double n) const {
    if (deleted()) return std::nullopt;
    double r = convertValToRanged(n);
    std::lock_guard lk(valDisplayModeLock_);
    if (SMPTEMode_) return strings::truncatedSMPTEStringForTimeInSeconds(r, SMPTEFPS_);
    if (clockMode_) return strings::clockStringForTimeInMeasures(r, clockDivisions_, clockSubDivisions_);
    // At least one fraction digit, up to six, trailing zeros dropped.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", r);
    // 2.500000 becomes "2.5" and 3.000000 becomes "3.0", as the zero right after the point is
    // kept. Trimming has to come before the separator is swapped in, since it looks for a '.'.
    std::string s = buf;
    while (s.size() > 1 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
    if (auto dot = s.find('.'); dot != std::string::npos) s[dot] = gDecimalSeparator.load();
    return s;
}

std::optional<std::string> SliderUIObject::inspectorValueString() const {
    return inspectorStringForNormalizedValue(value());
}
std::optional<std::string> SliderUIObject::inspectorMinString() const {
    return inspectorStringForNormalizedValue(minEnv());
}
std::optional<std::string> SliderUIObject::inspectorMaxString() const {
    return inspectorStringForNormalizedValue(maxEnv());
}
void SliderUIObject::setInspectorDecimalSeparator(char separator) { gDecimalSeparator.store(separator); }

bool SliderUIObject::SMPTEMode() const {
    std::lock_guard lk(valDisplayModeLock_);
    return SMPTEMode_;
}

// The two flags are passed as references and touched only under the lock. Turning a mode on turns
// the other off, while turning it off leaves the other as it was. Texts and inspector are updated
// after the lock is released, because the text functions take the same lock.
void SliderUIObject::setDisplayMode(bool& mode, bool& other, bool flag) {
    if (deleted()) return;
    bool changed;
    {
        std::lock_guard lk(valDisplayModeLock_);
        changed = mode != flag;
        mode = flag;
        if (flag) other = false;
    }
    if (!changed) return;
    updateValueTexts();
    refreshInspector();
}

void SliderUIObject::setSMPTEMode(bool flag) { setDisplayMode(SMPTEMode_, clockMode_, flag); }

double SliderUIObject::SMPTEFPS() const {
    std::lock_guard lk(valDisplayModeLock_);
    return SMPTEFPS_;
}

void SliderUIObject::setSMPTEFPS(double fps) {
    // A rate that is NaN or infinite is ignored and the previous one kept.
    if (!std::isfinite(fps)) return;
    std::lock_guard lk(valDisplayModeLock_);
    SMPTEFPS_ = fps;
}

bool SliderUIObject::clockMode() const {
    std::lock_guard lk(valDisplayModeLock_);
    return clockMode_;
}

void SliderUIObject::setClockMode(bool flag) { setDisplayMode(clockMode_, SMPTEMode_, flag); }

int32_t SliderUIObject::clockDivisions() const {
    std::lock_guard lk(valDisplayModeLock_);
    return clockDivisions_;
}

void SliderUIObject::setClockDivisions(int32_t v) {
    std::lock_guard lk(valDisplayModeLock_);
    clockDivisions_ = v;
}

int32_t SliderUIObject::clockSubDivisions() const {
    std::lock_guard lk(valDisplayModeLock_);
    return clockSubDivisions_;
}

void SliderUIObject::setClockSubDivisions(int32_t v) {
    std::lock_guard lk(valDisplayModeLock_);
    clockSubDivisions_ = v;
}

std::string SliderUIObject::sliderName() const {
    std::lock_guard lk(nameLock_);
    return sliderName_;
}

void SliderUIObject::setSliderName(const std::optional<std::string>& name) {
    {
        std::lock_guard lk(nameLock_);
        sliderName_ = name.value_or("");
    }
    if (name) {
        sliderNameText_->setString(*name);
        sliderNameGLText_->setString(*name);
    }
    allViewsSpritesNeedUpdate();
    refreshInspector();
}

void SliderUIObject::setUIItemDescription(const std::string& description) {
    if (deleted()) return;
    // "Deck" on a slider named "Pitch" becomes "Deck -> 'Pitch' Slider". The name is read now;
    // setSliderName does not rebuild the description.
    KXUIObject::setUIItemDescription(description + " -> '" + sliderName() + "' Slider");
}

void SliderUIObject::_pushUIItemDescriptionToReceivers(const std::string& description) {
    if (deleted()) return;
    KXUIObject::_pushUIItemDescriptionToReceivers(description);
    // Marks have receivers of their own outside the slider's receiver array, so they are passed
    // the description separately. A mark whose receiver is not made yet keeps it for later.
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) { m->setUIItemDescription(description); });
}

// ---- colours and inspection

Value SliderUIObject::getPartialRelevantColorDict() const {
    auto theme = slidercolors::current();
    return (*theme)[inspected() ? "selected" : "unselected"];
}

Value SliderUIObject::getRelevantColorDict() const {
    return getPartialRelevantColorDict()[usingAReceiver() ? "sync" : "unsync"];
}

Ref<ui::Image> SliderUIObject::getRelevantBadgeImageFromDict(const SliderBadgeDict& badges) const {
    return badges.image(inspected(), usingAReceiver());
}

void SliderUIObject::applyTextColors() {
    // Read in place: every slider made applies them, and a copy of the set was most of that.
    const slidercolors::Theme theme = slidercolors::current();
    const Value& set = (*theme)[inspected() ? "selected" : "unselected"][usingAReceiver() ? "sync" : "unsync"];
    const Value& name = set["SliderColorTextAttribs"];
    const Value& env = set["SliderColorEnvTextAttribs"];
    // A theme never changes once published: its sets are shared with every slider, not copied.
    if (!name.isNull()) {
        // This shared pointer points at one set inside the theme but owns the whole theme. The
        // theme therefore lives as long as any text still uses it, even after another becomes
        // current.
        const std::shared_ptr<const Value> shared(theme, &name);
        sliderNameText_->setSharedFontAttributes(shared);
        sliderNameGLText_->setSharedFontAttributes(shared);
    }
    if (!env.isNull()) {
        const std::shared_ptr<const Value> shared(theme, &env);
        envText_->setSharedFontAttributes(shared);
        valueText_->setSharedFontAttributes(shared);
        valueGLText_->setSharedFontAttributes(shared);
    }
}

void SliderUIObject::colorPresetSprites() {
    if (presetArray()->count() == 0) return;
    Value partial = getPartialRelevantColorDict();
    const Value& sync = partial["sync"]["SliderColorPresetTextAttribs"];
    const Value& unsync = partial["unsync"]["SliderColorPresetTextAttribs"];
    // Both sets must be present, otherwise all presets keep the colours they have.
    if (sync.isNull() || unsync.isNull()) return;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        bool on = p->nodeReceiver() && p->nodeReceiver()->enabled();
        p->setSpriteFontAttributes(on ? sync : unsync);
    });
}

void SliderUIObject::redrawNotification() {
    // Colours are put on the texts and presets before the base class handles the redraw, so it
    // works with the current theme.
    applyTextColors();
    colorPresetSprites();
    KXUIObject::redrawNotification();
}

void SliderUIObject::setInspected(bool flag) {
    // Read before the base call changes it, to tell a real change from a repeated one. The colours
    // depend on inspected(), so they are applied after that call.
    bool was = inspected();
    KXUIObject::setInspected(flag);
    applyTextColors();
    colorPresetSprites();
    if (was != flag) allViewsSpritesNeedUpdate();
    // Mark receivers are inspected one by one through inspectMarkAtIndex, so they are released
    // here when the slider itself is no longer inspected.
    if (!flag) {
        markArray_->lockForEach([](const Ref<SliderUIObjectMark>& m) {
            if (auto r = m->madeReceiver(); r && r->inspected()) BoolNodeReceiver::uninspectThisObject(r.get());
        });
    }
    if (auto d = sliderDelegate()) d->inspectDidChange(this);
}

void SliderUIObject::addView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    KXUIObject::addView(view);
    colorPresetSprites();
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) { m->createSpriteForView(view); });
}

// Undoes addView in reverse: the marks' sprites for the view go first, while the slider still has
// the view, and then the view itself.
void SliderUIObject::removeView(const Ref<UIObjectViewProtocol>& view) {
    if (deleted() || !view) return;
    markArray_->lockForEach([&](const Ref<SliderUIObjectMark>& m) { m->destroySpriteForView(view.get()); });
    KXUIObject::removeView(view);
}

SliderInspectorSlot& SliderUIObject::inspectorInstance() {
    // Made on the first call and not destroyed at exit, so the returned reference stays valid
    // during shutdown.
    static auto* slot = new SliderInspectorSlot;
    return *slot;
}

void SliderUIObject::inspectThisObject(const Ref<SliderUIObject>& slider) {
    // A disabled slider is not inspected, and the items inspected so far are then left as they
    // are.
    if (!slider || !slider->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObject(slider);
}

void SliderUIObject::inspectThisObjectToo(const Ref<SliderUIObject>& slider) {
    if (!slider || !slider->enabled()) return;
    appservices::uninspectLowLevelUIItems();
    inspectorInstance().inspectThisObjectToo(slider);
}

void SliderUIObject::uninspectThisObject(const SliderUIObject* slider) {
    if (slider) inspectorInstance().uninspectThisObject(slider);
}

void SliderUIObject::uninspectAll() { inspectorInstance().uninspectAll(); }
Ref<Object> SliderUIObject::firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }

namespace {
constexpr unsigned kMaxRenderWorkers = 4;

// Made by the first pass; kept, torn down, after stopRenderWorkers.
LockedValue<Ref<KXWorkerGroup>>& workersSlot() {
    static auto* slot = new LockedValue<Ref<KXWorkerGroup>>;
    return *slot;
}
}  // namespace

Ref<KXWorkerGroup> SliderUIObject::renderWorkers() { return workersSlot().get(); }

// Fills an empty slot with a group of no workers before tearing it down. The slot then stays full,
// so a later _renderAllSliders finds a group there and starts no new threads.
void SliderUIObject::stopRenderWorkers() {
    workersSlot().setIfEmpty([] { return KXWorkerGroup::initWithCount(0); });
    if (Ref<KXWorkerGroup> workers = workersSlot().get()) workers->prepareToBeDeleted();
}

void SliderUIObject::_renderAllSliders() {
    workersSlot().setIfEmpty([] {
        // Few usable cores (a small machine, or a process pinned to some) render on the calling thread.
        const unsigned cores = KXWorkerGroup::usableCpuCount();
        // One core is left for the calling thread: 8 usable cores give 4 workers, 4 give 3, 3 give
        // 2, and 2 or fewer give none.
        return KXWorkerGroup::initWithCount(cores > 2 ? std::min(kMaxRenderWorkers, cores - 1) : 0);
    });
    const Ref<KXWorkerGroup> workers = workersSlot().get();
    SliderUIObjectControl::sliderRenderList()->renderAll(workers.get());
    // Both loops below use this one copy, so a target queued meanwhile waits for the next pass.
    // The render list is worked off before the copy is taken.
    auto queue = SliderRenderTarget::renderQueue()->lockCreateArrayCopyFromObjects();
    for (const auto& c : queue)
        if (c && !c->drawsInGL() && c->needsRender()) c->renderToBitmap();
    for (const auto& c : queue) {
        if (!c || c->drawsInGL() || !c->renderedNeedsDisplay()) continue;
        // The queued block holds the target weakly: it does not keep it alive, and a target gone
        // by the time the main queue runs the block is skipped.
        WeakRef<SliderRenderTarget> weak = c;
        dispatch::main()->async([weak] {
            if (auto target = weak.lock()) target->setNeedsDisplay(true);
        });
    }
}
