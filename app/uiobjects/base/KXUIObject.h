#pragma once
// The model behind every control-panel item. It holds no value of its own; it owns what every
// item shares: the enabled flag and the target/action fired when the item outputs, the key,
// the views that show it (held weakly), the receivers that feed it, the data senders that
// mirror its value out, the per-item presets, the snapshot keys common to every item, the
// inspection state, the data-source drag state and teardown. Subclasses add the value.
//
// Receivers call the item on the thread that dispatched their message; mouse edits,
// inspectors and preset triggers come on the main thread. The receiver, sender and preset
// arrays are read/write locked; elements leave them under the write lock and are torn down
// after it is released, so a receive thread waiting on the array while it holds its node
// never meets a teardown that waits on that node.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/receivers/FloatNodeReceiver.h"
#include "app/control/senders/DataSender.h"
#include "app/foundation/ground/KXSnapshotProtocol.h"
#include "app/foundation/ground/UIItemDescriptionProtocol.h"
#include "app/uiobjects/base/KXUIObjectPreset.h"
#include "app/uiobjects/base/UIObjectViewProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/basics/MutNRLockArray.h"
#include "platform/foundation/NotificationCenter.h"

class KXUIObject : public Object,
                   public KXSnapshotProtocol,
                   public FloatReceiverDelegateProtocol,
                   public DataSenderDelegateProtocol,
                   public KXUIObjectPresetDelegateProtocol,
                   public UIItemDescriptionProtocol {
    friend struct ::ObjectFactory;

public:
    // The action: called with the target and the argument (objToPassWithTarget).
    using ActionFn = std::function<void(const Ref<Object>& target, const Ref<Object>& argument)>;

    static Ref<KXUIObject> make();

    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }

    // Snapshots.
    Value createSnapshot() override;
    virtual Value createLocalSnapshot();
    void loadSnapshot(const Value& snap) override { loadSnapshotAndOutput(snap, true); }
    virtual void loadSnapshotAndOutput(const Value& snap, bool output);
    void loadLocalSnapshot(const Value& snap) { loadLocalSnapshotAndOutput(snap, true); }
    virtual void loadLocalSnapshotAndOutput(const Value& snap, bool output);
    virtual void loadSenderSnapArray(const Value& array);
    virtual void loadReceiverSnapArray(const Value& array);

    // Default state.
    virtual bool defaultState() const;
    void resetToDefault() { resetToDefaultAndOutput(true); }
    virtual void resetToDefaultAndOutput(bool output);

    // Action.
    void setTarget(const Ref<Object>& target);
    void setAction(ActionFn action);
    void setObjToPassWithTarget(const Ref<Object>& object);
    Ref<Object> myTarget() const;
    bool hasAction() const;
    void bang();
    void actualBang();
    // An action bang() queued on the main queue has not run yet. It reads the item when it
    // runs, so a quiet set meanwhile (a refresh showing the model as it was) would undo the
    // change it is for: the items leave such sets out, snapshot loads excepted.
    bool actionAwaitsMain() const { return actionsAwaitingMain_.load() > 0; }

    // Redraw hooks.
    void hardwareLearnFlagChangedNotification();
    virtual void redrawNotification();
    virtual Value getPartialRelevantColorDict() const { return Value(); }
    virtual Value getRelevantColorDict() const { return Value(); }
    // The shared button colours' set for this item's look, as buttons and pop-ups draw it:
    // "selected" or "unselected" (inspected), then "sync" or "unsync" (a receiver in use).
    // It points into the published dictionary it keeps alive, without a copy; one shared
    // empty dictionary when the theme lacks the set. For drawing on any thread.
    std::shared_ptr<const Value> relevantColorSet() const;

    // Views.
    virtual void addView(const Ref<UIObjectViewProtocol>& view);
    virtual void removeView(const Ref<UIObjectViewProtocol>& view);
    const Ref<MutNRLockArray<UIObjectViewProtocol>>& viewArray() const { return viewArray_; }

    // Description.
    std::string uiItemDescription() const override;
    void setUIItemDescription(const std::string& description) override;
    virtual void _pushUIItemDescriptionToReceivers(const std::string& description);

    // Receivers.
    const Ref<MutLockArray<KXNodeReceiver>>& receiverArray() const { return receiverArray_; }
    // The kind the item makes (receiverClass): a decimal receiver in the base.
    virtual Ref<KXNodeReceiver> makeReceiverWithSrc(const std::string& src, bool enabled);
    virtual ReceiverInspectorSlot& receiverInspector() const { return FloatNodeReceiver::inspectorInstance(); }
    virtual Ref<KXNodeReceiver> createNewReceiver();
    // Learns the next incoming value on the first receiver, made first when there is none.
    void detectAllOnFirstReceiver();
    void deleteAllReceivers();
    virtual void deleteReceiverAtIndex(int32_t index);
    void inspectReceiverAtIndex(int64_t index);
    void inspectReceiversAtIndices(const std::vector<int64_t>& indices);
    virtual bool usingAReceiver() const;
    int64_t enabledReceiverSrcMask() const;

    // Receiver callbacks (the base defaults).
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver*, double) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override;

    // Senders.
    const Ref<MutLockArray<DataSender>>& senderArray() const { return senderArray_; }
    virtual Ref<DataSender> createNewSender();
    void deleteAllSenders();
    virtual void deleteSenderAtIndex(int32_t index);
    void inspectSenderAtIndex(int64_t index);
    void senderDetailsChanged(const Ref<DataSender>&) override {}
    // The OSC sub-types a new sender offers.
    virtual SenderTypes<OSCSenderType> oscSenderTypes() const { return OSCSenderType::Float; }

    // Presets.
    const Ref<MutLockArray<KXUIObjectPreset>>& presetArray() const { return presetArray_; }
    int64_t presetArrayCount() const;
    virtual Ref<KXUIObjectPreset> createNewPreset();
    std::string getUniquePresetName() const;
    bool isThisPresetNameUnique(const std::string* name) const;
    virtual void deleteAllPresets();
    virtual void deletePresetAtIndex(int32_t index);
    void inspectPresetAtIndex(int64_t index);
    Ref<KXUIObjectPreset> presetAtIndex(int64_t index) const;
    void presetUpdated(const Ref<KXUIObjectPreset>&) override {}
    void presetTriggered(const Ref<KXUIObjectPreset>& preset) override;

    // Input filtering: true means skip the received value.
    bool hasVisibleView() const;
    Ref<UIObjectViewProtocol> viewWithMouseDown() const;
    virtual bool skipReceivedValBecauseMouseDown() const;
    bool skipReceivedValBecauseNotVisible() const;
    virtual bool skipReceivedValBecauseMouseDownOrNotVisible() const;

    // Drag and drop.
    void setDSDragSourceSnapshot(const Value& snap, const std::string& key);
    void clearDSDragSourceSnapshotsDict();
    Value dsDragSourceSnapshotsDict() const;
    void setActingAsDSDragSource(bool flag);
    bool actingAsDSDragSource() const;
    bool canActAsDSDragSource() const;
    virtual void dataSourceDropHappened(const Value& dict);
    virtual void oscSendDropHappened(const Value& dict);
    // The sender snapshot an OSC-send drop describes; null when its server, output port, node
    // or value information is missing.
    static Value senderSnapshotForOSCSendDrop(const Value& dict);

    // State.
    void setEnabled(bool flag);
    bool enabled() const { return enabled_.load(); }
    void setTriggerOnMain(bool flag) { triggerOnMain_.store(flag); }
    bool triggerOnMain() const { return triggerOnMain_.load(); }
    virtual void setInspected(bool flag);
    bool inspected() const { return inspected_.load(); }
    void setKey(const std::string& key);
    std::string key() const;
    Ref<Object> delegate() const;
    void setDelegate(const Ref<Object>& delegate);
    bool allowPresets() const { return allowPresets_.load(); }
    void setAllowPresets(bool flag) { allowPresets_.store(flag); }
    bool showPresetButtons() const { return showPresetButtons_.load(); }
    void setShowPresetButtons(bool flag);
    bool triggeringPreset() const { return triggeringPreset_.load(); }
    bool ignoreReceiversIfNotVisible() const { return ignoreReceiversIfNotVisible_.load(); }
    void setIgnoreReceiversIfNotVisible(bool flag) { ignoreReceiversIfNotVisible_.store(flag); }
    bool outputOnReceiverUpdate() const { return outputOnReceiverUpdate_.load(); }
    int32_t parameterIndex() const { return parameterIndex_.load(); }
    void setParameterIndex(int32_t index) { parameterIndex_.store(index); }
    int32_t oscqValIndex() const { return oscqValIndex_.load(); }
    void setOSCQValIndex(int32_t index) { oscqValIndex_.store(index); }
    Ref<Object> lastPublishedOSCQMsg() const;
    void setLastPublishedOSCQMsg(const Ref<Object>& msg);

    // Calls fn(view) for every live view, under the view array's read lock.
    template <class Fn>
    void forEachView(Fn&& fn) const {
        viewArray_->lockForEach([&](const Ref<UIObjectViewProtocol>& v) { fn(*v); });
    }
    void allViewsNeedRender() const;
    void allViewsSpritesNeedUpdate() const;

protected:
    KXUIObject() = default;
    // Runs once from the factory; subclasses call the base first.
    virtual void generalInit();
    template <class T>
    static Ref<T> makeItem() {
        Ref<T> item = makeObject<T>();
        static_cast<KXUIObject&>(*item).generalInit();
        return item;
    }
    // A new sender of the base with a control's own MIDI and DMX choices.
    Ref<DataSender> createNewSenderWithTypes(SenderTypes<MIDISenderType> midiTypes, MIDISenderType midiType,
                                             SenderTypes<DMXSenderType> dmxTypes, DMXSenderType dmxType);
    void setTriggeringPreset(bool flag) { triggeringPreset_.store(flag); }
    void setOutputOnReceiverUpdate(bool flag) { outputOnReceiverUpdate_.store(flag); }
    // Marks a snapshot's load, whose values are taken even while an action awaits the main queue.
    class SnapshotLoading {
    public:
        explicit SnapshotLoading(KXUIObject& item) : item_(item) { item_.snapshotLoads_.fetch_add(1); }
        ~SnapshotLoading() { item_.snapshotLoads_.fetch_sub(1); }
        SnapshotLoading(const SnapshotLoading&) = delete;
        SnapshotLoading& operator=(const SnapshotLoading&) = delete;

    private:
        KXUIObject& item_;
    };
    // A quiet set that is left out: an action awaits the main queue and no snapshot loads.
    bool quietSetWaitsForAction() const { return actionAwaitsMain() && snapshotLoads_.load() == 0; }
    // Takes every element out under the array's write lock and tears each down after it.
    template <class T>
    static void takeAllAndTearDown(const Ref<MutLockArray<T>>& array) {
        auto taken = array->writeLocked([&] {
            auto copy = array->createArrayCopy();
            array->removeAllObjects();
            return copy;
        });
        for (const auto& element : taken)
            if (element) element->prepareToBeDeleted();
    }
    template <class T>
    static Ref<T> takeAtIndex(const Ref<MutLockArray<T>>& array, int32_t index) {
        return array->lockTakeObjectAtIndex(index);
    }

private:
    std::atomic<bool> enabled_{true};
    std::atomic<bool> triggerOnMain_{false};
    std::atomic<int> actionsAwaitingMain_{0};
    std::atomic<int> snapshotLoads_{0};
    std::atomic<bool> inspected_{false};
    std::atomic<bool> allowPresets_{true};
    std::atomic<bool> showPresetButtons_{true};
    std::atomic<bool> triggeringPreset_{false};
    std::atomic<bool> ignoreReceiversIfNotVisible_{false};
    std::atomic<bool> outputOnReceiverUpdate_{true};
    std::atomic<int32_t> parameterIndex_{-1};
    std::atomic<int32_t> oscqValIndex_{-1};

    mutable std::mutex actionLock_;  // target, action, argument, delegate, key
    WeakRef<Object> target_;
    ActionFn action_;
    WeakRef<Object> objToPass_;
    bool objToPassIsSelf_ = true;
    WeakRef<Object> delegate_;
    std::string key_;

    Ref<MutNRLockArray<UIObjectViewProtocol>> viewArray_;
    Ref<MutLockArray<KXNodeReceiver>> receiverArray_ = MutLockArray<KXNodeReceiver>::make();
    Ref<MutLockArray<DataSender>> senderArray_ = MutLockArray<DataSender>::make();
    Ref<MutLockArray<KXUIObjectPreset>> presetArray_ = MutLockArray<KXUIObjectPreset>::make();

    mutable std::mutex dragSourceLock_;
    Value dsDragSourceSnapshotsDict_;
    bool actingAsDSDragSource_ = false;
    mutable std::mutex uiItemDescriptionLock_;
    std::string uiItemDescription_;
    mutable std::mutex lastPublishedOSCQLock_;
    WeakRef<Object> lastPublishedOSCQMsg_;
    NotificationToken hardwareLearnToken_;
};

// Makes a model's action call fn(owner, model) on the thread that fired it, while both live:
// the owner is the model's target and the model is held weakly (it owns its action).
template <class Owner, class Model, class Fn>
void bindModelAction(const Ref<Model>& model, const Ref<Owner>& owner, Fn fn) {
    model->setTarget(owner);
    WeakRef<Model> weak = model;
    model->setAction([weak, fn](const Ref<Object>& target, const Ref<Object>&) {
        Ref<Owner> o = std::dynamic_pointer_cast<Owner>(target);
        Ref<Model> m = weak.lock();
        if (o && m) fn(*o, *m);
    });
}
