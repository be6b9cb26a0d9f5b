// LocalPresetUIObject: triggering a preset (echoes, loading or writing, the senders, the
// strips' pages, the delegate) and the navigation receivers, page buttons and plus button.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/elements/presets/LocalPresetUIObject.h"
#include "app/elements/presets/LocalPresetViewProtocol.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/LogLimits.h"

namespace {
constexpr const char* kFloatReceived = "-[LocalPresetUIObject floatReceiver:valueReceived:]";

// Runs fn on the views that also implement LocalPresetViewProtocol. The cast goes sideways between
// two interfaces, so it must be dynamic; other views give null and are passed over.
template <class Fn>
void forEachStrip(const KXUIObject& list, Fn&& fn) {
    list.forEachView([&](UIObjectViewProtocol& v) {
        if (auto* strip = dynamic_cast<LocalPresetViewProtocol*>(&v)) fn(*strip);
    });
}
}  // namespace

// ---- entry

void LocalPresetUIObject::presetTriggered(const Ref<KXUIObjectPreset>& preset) {
    // With triggerOnMain() set and a caller on another thread, the preset is parked in prstToLoad_
    // for the main thread; otherwise it is applied at once on the calling thread.
    if (deleted()) return;
    if (!triggerOnMain() || dispatch::isMainThread()) {
        presetTriggeredLoadOrModifySnapshot(preset, true);
        return;
    }
    // A nil trigger must not wipe a pending preset while the main thread is told to come.
    if (!preset) return;
    bool pending = false;
    {
        // Later triggers overwrite the parked preset. If A, B and C arrive before the main thread
        // runs, one block is queued and only C is applied.
        std::lock_guard lock(prstToLoadLock_);
        prstToLoad_ = preset;
        pending = pendingPrstToLoad_;
        pendingPrstToLoad_ = true;
    }
    if (pending) return;
    // The queued block holds the list weakly, so it neither keeps it alive nor touches it once it
    // is gone.
    WeakRef<LocalPresetUIObject> weak = selfRef<LocalPresetUIObject>();
    dispatch::main()->async([weak] {
        if (Ref<LocalPresetUIObject> self = weak.lock()) self->triggerPresetMainThread();
    });
}

void LocalPresetUIObject::triggerPresetMainThread() {
    if (deleted()) return;
    Ref<KXUIObjectPreset> preset;
    {
        // Preset and flag are cleared under one lock: a trigger arriving afterwards finds the flag
        // false and queues its own block. Clearing the flag later could strand a preset stored in
        // between. The load itself runs with the lock released.
        std::lock_guard lock(prstToLoadLock_);
        preset = std::move(prstToLoad_);
        prstToLoad_.reset();
        pendingPrstToLoad_ = false;
    }
    if (preset) presetTriggeredLoadOrModifySnapshot(preset, true);
}

// ---- applying a trigger

std::pair<int32_t, int32_t> LocalPresetUIObject::echoPresets(const KXUIObjectPreset* active) const {
    // Count and index come from one locked pass, so they describe the same state of the array.
    // With four presets and the third active the result is {4, 2}; an active preset not in the
    // array gives index -1.
    const int32_t off = echoNoteOffVel(), on = echoNoteOnVel();
    int32_t n = 0, found = -1;
    presetArray()->lockForEach([&](const Ref<KXUIObjectPreset>& p) {
        if (p.get() == active) found = n;
        ++n;
        if (Ref<BoolNodeReceiver> r = p->nodeReceiver())
            r->echoBoolValMIDINoteOffMIDINoteOn(p.get() == active, off, on);
    });
    return {n, found};
}

void LocalPresetUIObject::echoNavigation(int32_t n, int32_t index, const std::string& name) const {
    // Unmade receivers have no source to echo to.
    const NavReceivers* made = madeNav();
    if (!made) return;
    // The position is echoed as index / (n - 1): with five presets index 2 gives 0.5, which
    // floatReceiverValueReceived turns back into 5 * 0.5 = 2.5, truncated to 2. A preset that is
    // not in the array echoes position 0 here but leaves the index and name receivers alone.
    if (n < 1 || index <= 0)
        made->floatPos->echoNormalizedDouble(0);
    else if (made->floatPos->normalizedFlag())
        made->floatPos->echoNormalizedDouble(n > 1 ? double(index) / double(n - 1) : 0.0);
    else
        made->floatPos->echoNonNormalizedDouble(index);
    if (index >= 0) {
        made->index->echoNonNormalizedDouble(index);
        made->itemName->echoStringVal(name);
    }
}

void LocalPresetUIObject::sendToSenders(int32_t index, int32_t count, const std::string& name) const {
    if (index < 0 || count < 1 || senderArray()->count() == 0) return;
    const SentValue value = LocalPresetSentValue{index, count, name};
    senderArray()->lockForEach([&](const Ref<DataSender>& ds) { ds->sendValue(value); });
}

// Common end of all triggers. With load false the snapshot is neither read nor written, but
// echoes, senders, strips and delegate still follow.
void LocalPresetUIObject::presetTriggeredLoadOrModifySnapshot(const Ref<KXUIObjectPreset>& preset, bool load) {
    if (deleted() || !preset) return;
    // Copied before the load, so echoes and senders carry the same name even if loading changes
    // it.
    const std::string name = preset->presetName();
    const auto [n, index] = echoPresets(preset.get());
    echoNavigation(n, index, name);
    if (load) {
        // In write mode the trigger stores the current state in the preset instead of loading it.
        // Outside it, a preset without a snapshot loads nothing but still becomes the last
        // triggered one.
        if (writeMode()) {
            preset->setSnap(createLocalSnapshot());
            if (globalDisableAfterWrite()) editButtonObject_->setBoolValue(false);
        } else if (preset->hasSnap()) {
            loadLocalSnapshot(preset->snap());
        }
    }
    // Only the swap under the lock; the labels are recoloured after it is released.
    {
        std::lock_guard lock(lastTriggeredPresetLock_);
        lastTriggeredPreset_ = preset;
    }
    recolourPresetLabels();
    // The preset may have moved while its target loaded: take its place again.
    const long now = presetArray()->lockIndexOfIdenticalPtr(preset.get());
    const int32_t m = int32_t(presetArray()->count());
    // A preset removed during the load has no index any more: paging and senders are skipped,
    // while the redraw and the delegate call still happen.
    if (now >= 0) {
        forEachStrip(*this, [&](LocalPresetViewProtocol& strip) {
            if (strip.presetCellHidden(preset.get())) strip.showPageWithPresetAtIndex(int32_t(now));
        });
        sendToSenders(int32_t(now), m, name);
    }
    allViewsNeedRender();
    if (auto delegate = std::dynamic_pointer_cast<LocalPresetDelegateProtocol>(this->delegate()))
        delegate->localPresetTriggered(this);
}

Ref<KXUIObjectPreset> LocalPresetUIObject::plusButtonUsed() {
    if (deleted()) return nullptr;
    Ref<KXUIObjectPreset> preset = createNewPreset();
    if (!preset) return nullptr;
    const long index = presetArray()->lockIndexOfIdenticalPtr(preset.get());
    forEachStrip(*this, [&](LocalPresetViewProtocol& strip) { strip.showPageWithPresetAtIndex(int32_t(index)); });
    // The snapshot is stored before the trigger, which then runs with load false, so the new
    // preset is not loaded back or written a second time.
    preset->setSnap(createLocalSnapshot());
    presetTriggeredLoadOrModifySnapshot(preset, false);
    return preset;
}

void LocalPresetUIObject::prevPageButtonUsed() {
    if (!deleted()) forEachStrip(*this, [](LocalPresetViewProtocol& strip) { strip.prevPageButtonUsed(); });
}

void LocalPresetUIObject::nextPageButtonUsed() {
    if (!deleted()) forEachStrip(*this, [](LocalPresetViewProtocol& strip) { strip.nextPageButtonUsed(); });
}

void LocalPresetUIObject::resendLastEchoMsg() {
    if (deleted()) return;
    presetArray()->lockForEach([](const Ref<KXUIObjectPreset>& p) {
        if (Ref<BoolNodeReceiver> r = p->nodeReceiver()) r->resendLastEchoMsg();
    });
    if (const NavReceivers* made = madeNav()) {
        made->floatPos->resendLastEchoMsg();
        made->index->resendLastEchoMsg();
        made->itemName->resendLastEchoMsg();
    }
}

Ref<KXUIObjectPreset> LocalPresetUIObject::lastTriggeredPreset() const {
    std::lock_guard lock(lastTriggeredPresetLock_);
    // The list holds this preset weakly, so the result is null once the preset has been destroyed.
    return lastTriggeredPreset_.lock();
}

std::optional<std::string> LocalPresetUIObject::lastTriggeredPresetName() const {
    if (deleted()) return std::nullopt;
    Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    if (!last) return std::nullopt;
    return last->presetName();
}

int32_t LocalPresetUIObject::indexOfLastTriggered() const {
    const Ref<KXUIObjectPreset> last = lastTriggeredPreset();
    return last ? int32_t(presetArray()->lockIndexOfIdenticalPtr(last.get())) : -1;
}

// ---- navigation

void LocalPresetUIObject::navigateTo(long index, bool skipDuplicate) {
    // Callers rely on this to drop a target of -1, such as moving up in an empty list.
    if (index < 0) return;
    Ref<KXUIObjectPreset> preset = presetAtIndex(index);
    if (!preset) return;
    if (skipDuplicate && skipDupNavTriggers() && identical(preset, lastTriggeredPreset())) return;
    presetTriggered(preset);
}

// Moves wrap around: with four presets, up from 0 goes to 3 and down from 3 goes to 0. With
// nothing triggered yet the position counts as 0, so down goes to 1.
void LocalPresetUIObject::navigate(BoolNodeReceiver* receiver, bool toggle) {
    // Only made receivers deliver.
    const NavReceivers* made = madeNav();
    if (!made) return;
    const int32_t n = int32_t(presetArray()->count());
    int32_t c = indexOfLastTriggered();
    if (c < 0) c = 0;
    int64_t t;
    if (receiver == made->moveUp.get()) {
        t = int64_t(c) - 1;
        if (toggle ? c == 0 : (t >= n || t < 0)) t = n - 1;
    } else if (receiver == made->moveDown.get()) {
        t = int64_t(c) + 1;
        if (t >= n || t < 0) t = 0;
    } else if (receiver == made->random.get()) {
        // random() includes its maximum, so r can be exactly 1. With four presets that gives t =
        // 4, which the range check below turns into 0.
        const double r = double(::random()) / 2147483647.0;
        t = int64_t(std::trunc(double(n) * r));
        if (t >= n || t < 0) t = 0;
    } else {
        return;
    }
    // Duplicates are let through: a random pick or a move in a list of one may land on the last
    // triggered preset and triggers it again.
    navigateTo(long(t), false);
}

void LocalPresetUIObject::boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) {
    // False values are ignored, so a button sending true on press and false on release moves one
    // step, not two.
    if (deleted() || !value || skipReceivedValBecauseNotVisible()) return;
    navigate(receiver, false);
}

void LocalPresetUIObject::boolReceiverToggleReceived(BoolNodeReceiver* receiver) {
    if (deleted() || skipReceivedValBecauseNotVisible()) return;
    navigate(receiver, true);
}

void LocalPresetUIObject::boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) {
    if (deleted() || !receiver || skipReceivedValBecauseNotVisible()) return;
    receiver->resendLastEchoMsg();
}

// Serves two receivers: floatPos sends a fraction of the list, index sends the index itself.
void LocalPresetUIObject::floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) {
    const NavReceivers* made = madeNav();
    if (deleted() || !made || skipReceivedValBecauseNotVisible()) return;
    const bool position = receiver == made->floatPos.get();
    if (!position && receiver != made->index.get()) return;
    // Must come before the clamp: NaN passes through std::clamp, and converting it to an integer
    // is undefined.
    if (!std::isfinite(x)) {
        // Any sender can repeat these at will: counted per receiver.
        static logging::RepeatedLines notFinite;
        notFinite.log(std::to_string(reinterpret_cast<uintptr_t>(receiver)),
                      std::string("\t\terr: navigation value is not finite, ignored, ") + kFloatReceived);
        return;
    }
    const int32_t n = int32_t(presetArray()->count());
    const double y = position ? double(n) * x : x;
    // Clamped as a double first: the truncation below stays inside the integers.
    const double clamped = std::clamp(y, -1.0, double(n));
    if (clamped != y) {
        static logging::RepeatedLines outOfRange;
        char text[64];
        std::snprintf(text, sizeof text, "\t\terr: navigation value %g out of range, clamped, ", x);
        outOfRange.log(std::to_string(reinterpret_cast<uintptr_t>(receiver)), text + std::string(kFloatReceived));
    }
    long index = long(std::trunc(clamped));
    // Only positions are pulled into the list: with four presets position 1 gives 4, then 3. An
    // empty list gives -1, which navigateTo ignores. An index value of -3 stays at the clamped -1
    // and triggers nothing.
    if (position) index = std::min<long>(std::max<long>(index, 0), long(n) - 1);
    navigateTo(index, true);
}

void LocalPresetUIObject::stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& name) {
    const NavReceivers* made = madeNav();
    if (deleted() || !made || receiver != made->itemName.get() || skipReceivedValBecauseNotVisible()) return;
    navigateTo(indexOfPresetNamed(name), true);
}
