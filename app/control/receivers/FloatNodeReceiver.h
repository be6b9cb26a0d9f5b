#pragma once
// The decimal receiver: turns every message that reaches its node into one decimal value for
// its delegate (a slider, a pop-up, a plug-in parameter). On the way it picks one value of a
// list, runs relative (endless encoder) input, converts ranged input through the delegate,
// drops duplicates and values inside a dead band, passes the value through its
// numeric-effect chain, an optional expression, inversion and scaling into a slider's
// envelope. The chain also runs once per control tick when it asks for it.
//
// One output pass at a time: a pass from a receive thread and one from the per-tick queue
// are serialised, so every value handed to the delegate comes from one whole pass. The
// delegate is called after the pass, outside the receiver's locks.

#include <atomic>
#include <memory>
#include <optional>

#include "app/control/numfx/core/NumFXPassedPtrProtocol.h"
#include "app/control/receivers/KXNodeReceiver.h"
#include "app/control/receivers/ReceiverExpression.h"
#include "platform/basics/SpinLock.h"

class FloatNodeReceiver;
class NumFXChain;
class SliderModelProtocol;

class FloatReceiverDelegateProtocol : public virtual KXNodeReceiverCommonDelegate {
public:
    // NO refuses a proposed source path.
    virtual bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) = 0;
    virtual void floatReceiverEnableFlagChanged(FloatNodeReceiver* receiver) = 0;
    virtual void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) = 0;

    // Optional: asked only when the has… form answers true.
    virtual bool hasDoubleValue() const { return false; }
    virtual double doubleValue() const { return 0.5; }
    virtual bool hasConvertRangedToVal() const { return false; }
    virtual double convertRangedToVal(double ranged) const { return ranged; }
    virtual bool hasConvertValToRanged() const { return false; }
    virtual double convertValToRanged(double normalized) const { return normalized; }
    virtual bool hasSMPTEFPS() const { return false; }
    virtual double SMPTEFPS() const { return 0; }
};

class FloatNodeReceiver : public KXNodeReceiver,
                          public NumFXPassedPtrProtocol,
                          public NumFXEvalCallbackProtocol,
                          public InspectableReceiverClass<FloatNodeReceiver> {
    friend struct ::ObjectFactory;

public:
    static Ref<FloatNodeReceiver> createWithSrc(const std::string& src, bool enabled);
    static Value createGenericSnapshot();
    static Value createGenericNonNormalizedSnapshot();
    // The older slider-receiver format; null when the receiver is dropped.
    static Value _convertB7SliderSnapDict(const Value& dict);
    // Every live decimal receiver, held weakly.
    static const Ref<MutNRLockArray<FloatNodeReceiver>>& _floatNodeArray();

    void prepareToBeDeleted() override;
    Value createSnapshot() override;
    void addSnapshotToArray(Value& array);
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

    // NumFXPassedPtrProtocol
    double persistentNumFXVal() const override { return persistentNumFXVal_.load(std::memory_order_acquire); }
    void setPersistentNumFXVal(double v) override { persistentNumFXVal_.store(v, std::memory_order_release); }
    double lastReceivedVal() const override { return lastReceivedVal_.load(std::memory_order_acquire); }
    Ref<Object> delegate() const override { return KXNodeReceiver::delegate(); }

    // Per-tick re-evaluation (the numeric-effects manager, on "NumFX"); a chain loaded before
    // the receiver received anything waits for its first value.
    void numFXEvalCallback() override;
    bool defaultState() const override;
    void resetToDefault() override;
    void nodeReceivedOSCMessage(const Ref<OSCNode>& node, const Ref<OSCMessage>& msg) override;
    void evaluateNumFXAndOutput();
    bool hasAtLeastOneEnabledNumFX() const;

    void echoNormalizedDouble(double value) override;
    void echoNonNormalizedDouble(double value) override;
    void setReceiverDescription(const std::string& text);

    bool normalizedFlag() const { return normalizedFlag_; }
    void setNormalizedFlag(bool flag);
    int32_t listItemIndex() const { return listItemIndex_; }
    // A negative index is refused.
    void setListItemIndex(int32_t index);
    bool maxOutNoteFlag() const { return maxOutNoteFlag_; }
    void setMaxOutNoteFlag(bool flag);
    bool endlessFlag() const { return endlessFlag_; }
    void setEndlessFlag(bool flag);
    int32_t endlessMode() const { return endlessMode_; }
    void setEndlessMode(int32_t mode);
    double endlessDelta() const { return endlessDelta_; }
    void setEndlessDelta(double delta);
    bool invertFlag() const { return invertFlag_; }
    void setInvertFlag(bool flag);
    bool scaleFlag() const { return scaleFlag_; }
    virtual void setScaleFlag(bool flag);
    bool useNumFX() const { return useNumFX_; }
    void setUseNumFX(bool flag);
    bool skipDuplicates() const { return skipDuplicates_; }
    void setSkipDuplicates(bool flag);
    bool ignoreIfClose() const { return ignoreIfClose_; }
    void setIgnoreIfClose(bool flag);
    double ignoreDelta() const { return ignoreDelta_; }
    void setIgnoreDelta(double delta);
    Ref<NumFXChain> numFXChain() const;
    void setNumFXChain(const Ref<NumFXChain>& chain);
    bool exprFlag() const;
    void setExprFlag(bool flag);
    std::string exprString() const;
    void setExprString(const std::string& text);
    double persistentFloatVal() const { return persistentFloatVal_.load(std::memory_order_acquire); }

protected:
    FloatNodeReceiver();
    ~FloatNodeReceiver() override;
    void initWithSrc(const std::string& src, bool enabled) override;
    void enableFlagChanged() override;
    bool delegateAcceptsPath(const std::string& path) override;
    void echoSwitchSet() override;
    ReceiverInspectorSlot* inspectorSlot() const override { return &inspectorInstance(); }

private:
    // storeSetting, unless the receiver is deleted.
    template <class T>
    void storeLiveSetting(std::atomic<T>& field, T value) {
        if (!objectDeleted()) storeSetting(field, value);
    }
    // What a pass reads besides the settings: the delegate with its interfaces (cast once per
    // delegate), the chain and the expression. Made anew whenever one of them changes and
    // swapped whole, so a message reads them all under one spin lock held for a few reference
    // copies (this library's atomic shared pointer reads the pointer unordered with the next
    // swap).
    struct PassState {
        WeakRef<Object> owner;
        FloatReceiverDelegateProtocol* floatDelegate = nullptr;
        SliderModelProtocol* slider = nullptr;
        Ref<NumFXChain> chain;  // whether or not useNumFX
        // While it is on and parses; evaluated only under pipelineLock_.
        std::shared_ptr<ReceiverExpression> expression;
    };
    // One pass's view of the state: the delegate, the active chain (useNumFX and a chain) and
    // the expression, each held for the pass; the state itself is not.
    struct DelegateView {
        Ref<Object> owner;
        FloatReceiverDelegateProtocol* floatDelegate = nullptr;
        SliderModelProtocol* slider = nullptr;
        Ref<NumFXChain> chain;
        std::shared_ptr<ReceiverExpression> expression;
    };
    DelegateView delegateView() const;
    // The inverse of inversion and scaling into the slider's envelope, for echo.
    double unscale(const DelegateView& view, double value) const;
    // Steps 1-7 of the output pass (the caller holds pipelineLock_); false stops the pass. The
    // value comes back through out: an optional built in memory costs a stalled reload.
    bool runOutputPassLocked(const DelegateView& view, double& out);
    void handOn(const DelegateView& view, double out);
    // The chain when it is to be used (useNumFX and a chain).
    Ref<NumFXChain> activeChain() const;
    void delegateChanged() override { rebuildPassState(); }
    void rebuildPassState();
    static void classInit();

    std::atomic<bool> normalizedFlag_{true};
    std::atomic<int32_t> listItemIndex_{0};
    std::atomic<bool> maxOutNoteFlag_{true};
    std::atomic<bool> endlessFlag_{false};
    std::atomic<int32_t> endlessMode_{0};
    std::atomic<double> endlessDelta_{0.01};
    std::atomic<bool> invertFlag_{false};
    std::atomic<bool> scaleFlag_{true};
    std::atomic<bool> useNumFX_{true};
    mutable std::mutex chainLock_;
    Ref<NumFXChain> numFXChain_;
    std::atomic<bool> hasChain_{false};    // the pass state holds a chain
    std::atomic<bool> subscribed_{false};  // to the manager's pass (with its first chain)
    std::atomic<bool> skipDuplicates_{false};
    std::atomic<bool> ignoreIfClose_{false};
    std::atomic<double> ignoreDelta_{0.075};

    ExpressionSetting expression_;

    std::mutex passStateBuildLock_;  // serialises rebuilds; never held while calling out

    // What a message writes, on one line at the start of a 128-byte pair of lines that no other
    // object shares (the adjacent-line prefetcher fetches lines in pairs; each line a message
    // writes is one its core may have to take back from another's). The second line is read by
    // every message and written only when its values change.
    alignas(128) mutable SpinLock passStateLock_;  // guards passState_ for the view's copies or the swap only
    std::mutex pipelineLock_;
    // Written under pipelineLock_ and read with acquire loads: release stores (a sequentially
    // consistent store is a locked exchange per message).
    std::atomic<double> lastReceivedVal_{0};
    std::atomic<double> persistentFloatVal_{0.5};
    alignas(64) std::shared_ptr<const PassState> passState_;
    std::atomic<double> persistentNumFXVal_{0};        // written by passes through a chain only
    std::atomic<bool> received_{false};                // a value has arrived since the receiver was made
    std::atomic<bool> holdChainUntilReceived_{false};  // loaded before any value arrived
};
