#pragma once
// The maker of numeric-effect chains and filters, and the owner of the per-tick evaluation.
//
// The control tick runs on "DSProc": resetLFOandSSandDRandCPEval clears four completion
// flags, then the cue-list, LFO, step-sequencer and data-looper passes each report once
// (CPEvalComplete, LFOEvalComplete, SSEvalComplete, DLEvalComplete). The report that
// completes the set queues one evaluation on the serial queue "NumFX" (unless one is queued
// and not yet started, which then covers this tick too): the mouse data
// source, slider smoothing and catch-up, every decimal receiver's chain and the registered
// delegates; then the publishing pass goes to "ControlSurfaceDS". While a preset loads the
// evaluation does nothing (the publishing pass still runs).

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/control/ground/NumFXAssetProtocol.h"
#include "app/control/numfx/core/NumFXPassedPtrProtocol.h"
#include "app/foundation/chains/ObjectChainManager.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"

class BuiltInDS;
class NumFXChain;
class NumFXObject;
class SliderModelProtocol;

class NumFXChainManager : public ObjectChainManager {
    friend struct ::ObjectFactory;

public:
    // The singleton (made with the "NumFX" queue at first use).
    static const Ref<NumFXChainManager>& mainManager();
    static Ref<dispatch::Queue> numFXQueue();

    // The completion barrier of the control tick.
    static void resetLFOandSSandDRandCPEval();
    static void LFOEvalComplete();
    static void SSEvalComplete();
    static void DLEvalComplete();
    static void CPEvalComplete();
    // One evaluation and the publishing hand-over (on the "NumFX" queue).
    static void evalMainManager();
    // While suspended (calls nest) evaluations do nothing and one running stops at its next
    // member, so tearing down many layers does not contend with it; the publishing pass still runs.
    static void suspendEvaluation();
    static void resumeEvaluation();
    static bool evaluationSuspended();

    Ref<ObjectChain> createChain() override;
    Ref<NumFXChain> createNumFXChain();
    std::string elementClassName() const override { return "NumFXObject"; }
    // The elements a numeric-effect asset describes; nullopt for no asset.
    std::optional<std::vector<Ref<NumFXObject>>> createObjectArrayFromAssetRef(
        const std::shared_ptr<NumFXAssetProtocol>& asset);

    // Decimal receivers sent numFXEvalCallback on every evaluation, before the delegates, in
    // the order they subscribed (held weakly). A receiver leaves on teardown; once it has left
    // it is not called again, also not later in a pass that was already running.
    void subscribeReceiver(const Ref<NumFXEvalCallbackProtocol>& receiver);
    void unsubscribeReceiver(const NumFXEvalCallbackProtocol* receiver);
    // Objects sent numFXEvalCallback on every evaluation (held weakly).
    const Ref<MutNRLockArray<NumFXEvalCallbackProtocol>>& evalCallbackDelegates() const {
        return evalCallbackDelegates_;
    }
    // The evaluation body.
    void evalCallback();
    bool restoringPreset() const { return restoringPreset_.load(std::memory_order_acquire); }
    const Ref<BuiltInDS>& builtInDS() const { return builtInDS_; }

protected:
    NumFXChainManager();

private:
    enum Pass { kLFOPass, kSSPass, kDLPass, kCPPass };
    static void evalComplete(Pass pass);
    static void catchUp(SliderModelProtocol& slider);

    struct Subscription {
        WeakRef<NumFXEvalCallbackProtocol> member;
        const NumFXEvalCallbackProtocol* identity = nullptr;
        std::atomic<bool> subscribed{true};
    };
    std::mutex subscribersLock_;
    // In subscription order; an unsubscribed one stays, switched off, until a compaction (so that
    // a removal costs no walk of them all, which made tearing down many layers quadratic).
    std::vector<std::shared_ptr<Subscription>> subscribers_;
    std::unordered_map<const NumFXEvalCallbackProtocol*, std::vector<std::shared_ptr<Subscription>>> byIdentity_;
    size_t unsubscribed_ = 0;  // switched-off entries of subscribers_
    Ref<MutNRLockArray<NumFXEvalCallbackProtocol>> evalCallbackDelegates_;
    std::atomic<bool> restoringPreset_{false};
    Ref<BuiltInDS> builtInDS_;
    NotificationToken presetStart_, presetDone_;
};
