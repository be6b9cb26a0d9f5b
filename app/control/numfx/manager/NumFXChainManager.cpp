/*
 * Runs the numeric-effect evaluation once per control tick and builds chains and filters for it.
 * Four pass reports meet in a shared barrier; the last one queues evalMainManager on the serial
 * queue, which runs evalCallback and then hands over to publishing. evalCallback works from copies
 * of its lists, taken under their locks, and checks for suspension between sliders and between
 * receivers. Subscriptions are switched off first and removed later, so the list and its identity
 * index must be kept in step.
 */
#include "app/control/numfx/manager/NumFXChainManager.h"

#include <cmath>
#include <exception>
#include <mutex>

#include "app/control/datasources/BuiltInDS.h"
#include "app/control/ground/ControlNotifications.h"
#include "app/control/ground/PublishPass.h"
#include "app/control/ground/SliderModelProtocol.h"
#include "app/control/numfx/core/NumFXChain.h"
#include "app/control/numfx/core/NumFXObject.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/Log.h"

namespace {
struct Barrier {
    std::mutex lock;
    // Indexed by Pass and guarded by lock; the two atomics below are used without it.
    bool done[4] = {false, false, false, false};
    // An evaluation is queued and has not started: ticks meanwhile are covered by it, so an
    // evaluation slower than the ticks builds no backlog.
    std::atomic<bool> queued{false};
    std::atomic<int> suspended{0};
};
Barrier& barrier() {
    // Never destroyed, so work still on a queue while the process exits cannot meet a dead mutex.
    static auto* b = new Barrier;
    return *b;
}

Ref<dispatch::Queue>& numFXQueueSlot() {
    static auto* q = new Ref<dispatch::Queue>;
    return *q;
}
}  // namespace

const Ref<NumFXChainManager>& NumFXChainManager::mainManager() {
    static const auto* manager = [] {
        // The slot is filled before the manager is made and inside the same one-time
        // initialization, so whoever gets the manager also finds the queue.
        numFXQueueSlot() = dispatch::Queue::createSerial("NumFX");
        return new Ref<NumFXChainManager>(makeObject<NumFXChainManager>());
    }();
    return *manager;
}

Ref<dispatch::Queue> NumFXChainManager::numFXQueue() {
    // Called for its side effect: without it the slot could still be empty.
    mainManager();
    return numFXQueueSlot();
}

NumFXChainManager::NumFXChainManager() {
    setChainType("NumFX");
    evalCallbackDelegates_ = MutNRLockArray<NumFXEvalCallbackProtocol>::make();
    evalCallbackDelegates_->setHoldrFlag(true);
    auto& center = NotificationCenter::defaultCenter();
    presetStart_ =
        center.addObserver(kPresetStartNotification, nullptr, [this](const Notification&) { restoringPreset_ = true; });
    presetDone_ =
        center.addObserver(kPresetDoneNotification, nullptr, [this](const Notification&) { restoringPreset_ = false; });
    builtInDS_ = BuiltInDS::make();
}

Ref<ObjectChain> NumFXChainManager::createChain() { return createNumFXChain(); }

Ref<NumFXChain> NumFXChainManager::createNumFXChain() {
    auto chain = NumFXChain::initWithManager(selfRef<NumFXChainManager>());
    adoptChain(chain);
    return chain;
}

std::optional<std::vector<Ref<NumFXObject>>> NumFXChainManager::createObjectArrayFromAssetRef(
    const std::shared_ptr<NumFXAssetProtocol>& asset) {
    if (!asset) return std::nullopt;
    std::vector<Ref<NumFXObject>> elements;
    Value snap = asset->assetSnapDict();
    const Value& items = snap["itemArray"];
    if (items.isArray() && !items.empty()) {
        for (const auto& entry : items.asArray()) {
            // Entries that do not yield a NumFXObject are skipped, so the result can be shorter
            // than itemArray.
            if (auto element = std::dynamic_pointer_cast<NumFXObject>(allocObjectFromSnap(entry)))
                elements.push_back(element);
        }
    } else if (asset->type() == kNumFXAssetSingleEffect) {
        // With no items, a single-effect asset names its class directly; the subclass check keeps
        // other registered classes from being created by name.
        std::string name = asset->resourceName();
        auto& registry = ClassRegistry::shared();
        if (registry.isSubclassOf(name, elementClassName())) {
            if (auto element = registry.createAs<NumFXObject>(name)) elements.push_back(element);
        }
    } else {
        // An asset of neither kind is logged and gives an empty vector, not nullopt.
        KXLog("\t\terr: %s", "-[NumFXChainManager createObjectArrayFromAssetRef:]");
    }
    return elements;
}

// ---- subscribers

void NumFXChainManager::subscribeReceiver(const Ref<NumFXEvalCallbackProtocol>& receiver) {
    // Subscribing the same receiver twice makes two entries and two calls per evaluation; one
    // unsubscribe ends both.
    if (!receiver) return;
    auto s = std::make_shared<Subscription>();
    s->member = receiver;
    s->identity = receiver.get();
    std::lock_guard lk(subscribersLock_);
    byIdentity_[s->identity].push_back(s);
    subscribers_.push_back(std::move(s));
}

void NumFXChainManager::unsubscribeReceiver(const NumFXEvalCallbackProtocol* receiver) {
    std::lock_guard lk(subscribersLock_);
    const auto found = byIdentity_.find(receiver);
    if (found == byIdentity_.end()) return;
    for (const std::shared_ptr<Subscription>& s : found->second) {
        // The flag goes off before the entry leaves the list, so a pass holding a copy of the list
        // sees it too.
        if (!s->subscribed.exchange(false, std::memory_order_acq_rel)) continue;
        ++unsubscribed_;
    }
    byIdentity_.erase(found);
    // Compacts only when more than half are off: with 10 entries the fifth removal returns here
    // and the sixth sweeps. The cost of a sweep is thus spread over many removals.
    if (unsubscribed_ * 2 <= subscribers_.size()) return;
    std::erase_if(subscribers_, [](const std::shared_ptr<Subscription>& s) {
        return !s->subscribed.load(std::memory_order_acquire);
    });
    unsubscribed_ = 0;
}

// ---- the completion barrier

void NumFXChainManager::resetLFOandSSandDRandCPEval() {
    std::lock_guard lk(barrier().lock);
    for (bool& done : barrier().done) done = false;
}

void NumFXChainManager::evalComplete(Pass pass) {
    bool complete = true;
    {
        std::lock_guard lk(barrier().lock);
        barrier().done[pass] = true;
        for (int i = 0; i < 4; ++i) {
            if (i != pass && !barrier().done[i]) complete = false;
        }
    }
    // exchange returns the old value, so only the caller that turns false into true queues an
    // evaluation.
    if (complete && !barrier().queued.exchange(true, std::memory_order_acq_rel))
        numFXQueue()->async([] { evalMainManager(); });
}

void NumFXChainManager::LFOEvalComplete() { evalComplete(kLFOPass); }
void NumFXChainManager::SSEvalComplete() { evalComplete(kSSPass); }
void NumFXChainManager::DLEvalComplete() { evalComplete(kDLPass); }
void NumFXChainManager::CPEvalComplete() { evalComplete(kCPPass); }

void NumFXChainManager::evalMainManager() {
    // Cleared before the work starts: a tick that completes during the evaluation can then queue
    // the next one. Cleared afterwards, that tick would be lost.
    barrier().queued.store(false, std::memory_order_release);
    // Exceptions end here, so the publishing pass below is still handed over.
    try {
        mainManager()->evalCallback();
    } catch (const std::exception& e) {
        KXLog("\t\terr in %s, caught exception %s", "+[NumFXChainManager evalMainManager]", e.what());
    } catch (...) {
        KXLog("\t\terr in %s, caught exception %s", "+[NumFXChainManager evalMainManager]", "(unknown)");
    }
    if (auto queue = publishpass::controlSurfaceDSQueue()) queue->async([] { publishpass::runPublishCallbacks(); });
}

void NumFXChainManager::suspendEvaluation() { barrier().suspended.fetch_add(1, std::memory_order_acq_rel); }
void NumFXChainManager::resumeEvaluation() { barrier().suspended.fetch_sub(1, std::memory_order_acq_rel); }
bool NumFXChainManager::evaluationSuspended() { return barrier().suspended.load(std::memory_order_acquire) > 0; }

// ---- the evaluation

void NumFXChainManager::evalCallback() {
    if (restoringPreset() || evaluationSuspended()) return;
    if (builtInDS_) builtInDS_->builtInDSProc();

    // Members are copied under each list's lock and called after it, so a call may add or
    // remove members (or make and delete receivers) without deadlocking.
    // Only the sliders with work at a tick: a project of a thousand layers has sixteen thousand.
    for (const auto& slider : SliderModelProtocol::tickArray()->lockCreateArrayCopyFromObjects()) {
        // Checked again for each slider, so a suspension that begins during the pass stops it
        // early.
        if (evaluationSuspended()) return;
        slider->evalSmoothing();
        if ((gSliderSoftTakeoverMode == 3 || gSliderSoftTakeoverDSMode == 3) && slider->softTakeoverFlag())
            catchUp(*slider);
        // Comes after smoothing and catch-up, as both can change whether the slider still has
        // work.
        SliderModelProtocol::leaveTickArrayIfIdle(slider);
    }
    std::vector<std::shared_ptr<Subscription>> receivers;
    {
        std::lock_guard lk(subscribersLock_);
        // Copying shared pointers keeps each subscription, and so its flag, alive even if a
        // compaction drops it during the loop.
        receivers = subscribers_;
    }
    bool expired = false;
    for (const auto& s : receivers) {
        if (evaluationSuspended()) return;
        if (!s->subscribed.load(std::memory_order_acquire)) continue;
        // The strong reference keeps the receiver alive for the length of its call.
        if (auto receiver = s->member.lock())
            receiver->numFXEvalCallback();
        else
            expired = true;
    }
    // Expired entries are cleared together with switched-off ones. The index is then rebuilt from
    // what remains, so it holds no key of a dead receiver that a new object at the same address
    // could match.
    if (expired) {
        std::lock_guard lk(subscribersLock_);
        std::erase_if(subscribers_, [](const std::shared_ptr<Subscription>& s) {
            return s->member.expired() || !s->subscribed.load(std::memory_order_acquire);
        });
        unsubscribed_ = 0;
        byIdentity_.clear();
        for (const std::shared_ptr<Subscription>& s : subscribers_) byIdentity_[s->identity].push_back(s);
    }
    for (const auto& delegate : evalCallbackDelegates_->lockCreateArrayCopyFromObjects()) delegate->numFXEvalCallback();
    evalCallbackDelegates_->lockPurgeEmptyHolders();
}

// Moves a slider one step per evaluation towards the value last received. With current 0.2, target
// 0.32 and speed 0.05 it goes to 0.25, 0.3 and then 0.32, where the flag is released.
void NumFXChainManager::catchUp(SliderModelProtocol& slider) {
    int64_t mask = slider.enabledReceiverSrcMask();
    double current = slider.value();
    double target, speed;
    constexpr int64_t kHardware = 2 | 4 | 16;  // MIDI, OSC, DMX
    // A mask of -1 has all bits set and would pass both bit tests, so it is excluded explicitly.
    if (gSliderSoftTakeoverMode == 3 && mask != -1 && (mask & kHardware)) {
        target = slider.lastReceivedMIDIOSCValue();
        speed = gSliderSoftTakeoverSpeed;
    } else if (gSliderSoftTakeoverDSMode == 3 && mask != -1 && (mask & 1)) {
        target = slider.lastReceivedDSValue();
        speed = gSliderSoftTakeoverDSSpeed;
    } else {
        return;
    }
    // A target of -1 is not approached; the flag is released and the slider stays where it is.
    if (target == -1) {
        slider.setSoftTakeoverFlag(false);
        return;
    }
    double distance = std::fabs(target - current);
    // A NaN speed means the whole distance in one step; std::min would pass the NaN on into the
    // slider's value.
    double step = std::isnan(speed) ? distance : std::min(speed, distance);
    // The last step lands on the target itself, so the flag is released.
    double next = step == distance ? target : (target >= current ? current + step : current - step);
    slider.setFloatValueAndOutput(next, true);
    if (next == target) slider.setSoftTakeoverFlag(false);
}
