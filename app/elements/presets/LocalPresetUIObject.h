#pragma once
// A panel's list of local presets. The panel registers the parts of itself that a preset holds
// as targets, each under a key; a preset stores, per key, that target's own preset snapshot.
// Triggering a preset recalls it (every registered target whose key it holds loads its part)
// or, in write mode, stores the current state into it; either way it becomes the last
// triggered preset, its trigger receiver echoes on and the others off, the navigation
// receivers echo its place, the data senders get its position, the strips show its page and
// the delegate hears localPresetTriggered. Presets are LocalPresetUIObjectPresets in the
// item's preset array (names "1", "2", ... unless given).
//
// Six navigation receivers move to the previous, next or a random preset, to the preset at a
// position (0...1) or an index, or to the preset of a name. Four button models belong to the
// strips: "+" (a new preset holding the current state), the read/write toggle ("R"/"W", its
// value is write mode) and the page buttons "<" and ">".
//
// Triggers may come on any thread: with triggerOnMain set they are applied on the main thread,
// and of a burst only the latest. Targets are held weakly; no lock of the list is held while a
// target saves or loads its part, and the last-triggered preset's lock is held only to read or
// swap the pointer, so it never nests with the preset array's lock.

#include <mutex>
#include <optional>
#include <string>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/control/receivers/StringNodeReceiver.h"
#include "app/elements/presets/LocalPresetDelegateProtocol.h"
#include "app/elements/presets/LocalPresetInspectorHook.h"
#include "app/elements/presets/LocalPresetNavigation.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/foundation/ground/KeptEntries.h"
#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/button/ButtonUIObject.h"

class LocalPresetUIObject : public KXUIObject,
                            public BoolReceiverDelegateProtocol,
                            public StringReceiverDelegateProtocol,
                            public LocalPresetNavigationProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<LocalPresetUIObject> make();
    void prepareToBeDeleted() override;

    // Refused (with a log line) for a deleted list, an empty key or a target that is not a
    // LocalPresetTargetProtocol; a second target under a key replaces the first.
    bool addPresetTarget(const Ref<Object>& target, const std::string& key);
    void removePresetTargetForKey(const std::string& key);

    // Key -> the target's createLocalPresetSnapshot, for every live target that gives one.
    Value createLocalSnapshot() override;
    // Each key whose target is registered loads its part; other keys are skipped.
    void loadLocalSnapshotAndOutput(const Value& snap, bool output) override;

    // A preset named with the first free number, without a stored snapshot.
    Ref<KXUIObjectPreset> createNewPreset() override;
    void deletePresetAtIndex(int32_t index) override;
    void deleteAllPresets() override;
    // Refused for no preset there, an empty name or one another preset bears.
    bool renamePresetAtIndex(int64_t index, const std::string& name);
    // The index of the first preset with that name, or kNotFound.
    long indexOfPresetNamed(const std::string& name) const;
    std::vector<std::string> presetNames() const;
    // Inspects the trigger receiver of the preset at index in the boolean receivers' inspector;
    // an index past the presets (or kNotFound) uninspects every boolean receiver.
    void inspectPresetTriggerAtIndex(int64_t index);
    // A preset's trigger receiver was enabled or disabled: its labels take their colour again.
    void presetUpdated(const Ref<KXUIObjectPreset>& preset) override;

    // ---- triggering (LocalPresetUIObjectTriggering.cpp)
    // The one entry of every trigger (see the class comment); nothing for no preset.
    void presetTriggered(const Ref<KXUIObjectPreset>& preset) override;
    // With load NO the stored snapshot is neither loaded nor written.
    void presetTriggeredLoadOrModifySnapshot(const Ref<KXUIObjectPreset>& preset, bool load);
    // A new preset holding the current state, marked as triggered; nothing is loaded.
    Ref<KXUIObjectPreset> plusButtonUsed();
    // Every strip turns a page back or on.
    void prevPageButtonUsed();
    void nextPageButtonUsed();
    // Every preset's trigger receiver, then the position, index and name receivers, re-send
    // their last echo.
    void resendLastEchoMsg();
    Ref<KXUIObjectPreset> lastTriggeredPreset() const;
    // nullopt for a deleted list or when nothing was triggered.
    std::optional<std::string> lastTriggeredPresetName() const;

    // Write mode is the read/write toggle's value: a trigger stores the state into the preset;
    // with the process-wide disable-after-write switch (user default "SPDisableAfterWrite2",
    // YES when missing) every write ends it.
    void setWriteMode(bool flag);
    bool writeMode() const;
    static void setGlobalDisableAfterWrite(bool flag);
    static bool globalDisableAfterWrite();
    // The list's own flag ("dsblWr"): stored and saved; writes follow the global switch.
    void setDisableAfterWrite(bool flag);
    bool disableAfterWrite() const { return disableAfterWriteFlag_.load(); }

    void setPresetTypeString(const std::string& type);
    std::string presetTypeString() const;
    void setSkipDupNavTriggers(bool flag);
    bool skipDupNavTriggers() const { return skipDupNavTriggers_.load(); }
    // MIDI velocities (clamped to 0...127); every preset's trigger echoes again with them.
    void setEchoNoteOnVel(int32_t v);
    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    void setEchoNoteOffVel(int32_t v);
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }

    // ---- navigation receivers and buttons
    // The receivers are made together on first use, from any thread; until then the list
    // stores, echoes and uses none. Null when first asked for once the list is torn down.
    const Ref<BoolNodeReceiver>& moveUpReceiver() const { return nav().moveUp; }
    const Ref<BoolNodeReceiver>& moveDownReceiver() const { return nav().moveDown; }
    const Ref<BoolNodeReceiver>& randomReceiver() const { return nav().random; }
    const Ref<FloatNodeReceiver>& floatPosReceiver() const { return nav().floatPos; }
    const Ref<FloatNodeReceiver>& indexReceiver() const { return nav().index; }
    const Ref<StringNodeReceiver>& itemNameReceiver() const { return nav().itemName; }
    // By navigation index: 0 move up, 1 move down, 2 random, 3 position, 4 index, 5 name;
    // nullptr for any other. Makes them.
    Ref<KXNodeReceiver> navReceiverAtIndex(int32_t index) const override;
    static constexpr int32_t kNavReceiverCount = 6;
    // Inspects the receiver of that navigation index and uninspects the others (-1: all).
    void inspectNavReceiverAtIndex(int32_t index) override;
    const Ref<ButtonUIObject>& plusButtonObject() const { return plusButtonObject_; }
    const Ref<ButtonUIObject>& editButtonObject() const { return editButtonObject_; }
    const Ref<ButtonUIObject>& prevPageButtonObject() const { return prevPageButtonObject_; }
    const Ref<ButtonUIObject>& nextPageButtonObject() const { return nextPageButtonObject_; }
    // Whether a navigation receiver is enabled.
    bool usingAReceiver() const override;

    // ---- senders: OSC integer, float (the default) or string, MIDI note range or controller
    Ref<DataSender> createNewSender() override;
    SenderTypes<OSCSenderType> oscSenderTypes() const override {
        return OSCSenderType::Int | OSCSenderType::Float | OSCSenderType::String;
    }
    void deleteSenderAtIndex(int32_t index) override;
    void senderDetailsChanged(const Ref<DataSender>&) override;

    // ---- receiver callbacks of the navigation receivers (LocalPresetUIObjectTriggering.cpp)
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    bool floatReceiverIsPathSafe(FloatNodeReceiver*, const std::string&) override { return true; }
    bool stringReceiverIsPathSafe(StringNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override { navReceiverEnableFlagChanged(); }
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override { navReceiverEnableFlagChanged(); }
    void stringReceiverEnableFlagChanged(StringNodeReceiver*) override { navReceiverEnableFlagChanged(); }
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    // Values that are not finite are ignored and others are clamped to [-1, n] first, each
    // with a log line.
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double x) override;
    void stringReceiverValueReceived(StringNodeReceiver* receiver, const std::string& name) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver* receiver, const Ref<OSCNode>& node) override;

    // ---- looks
    // The shared button colours: "selected" while inspected, else "unselected"; in it "sync"
    // while a navigation receiver is enabled, else "unsync".
    Value getPartialRelevantColorDict() const override;
    Value getRelevantColorDict() const override;
    // Every preset's labels: the "sync" preset text for an enabled trigger, else the "unsync"
    // one, and that one in red for the last triggered preset.
    void recolourPresetLabels() const;
    void redrawNotification() override;
    void setInspected(bool flag) override;
    // "%@ -> Local Preset UI item", also on the buttons; the navigation receivers get
    // "%@ -> 'move up'" and so on.
    void setUIItemDescription(const std::string& description) override;
    void _pushUIItemDescriptionToReceivers(const std::string& description) override;

    // ---- defaults and snapshots
    bool defaultState() const override;
    void resetToDefaultAndOutput(bool output) override;
    // The list's own snapshot ("lclPrsts" in panel snapshots): "NoRcrNoVis", "echNOn",
    // "echNOff", the six navigation receivers by name, "plus", "edit", "prv", "nxt",
    // "skpDupNvTr", "dsblWr", "prsts" (the presets: {"rcvr", "snap", "nam"}), "pts" and
    // "sndrs", each only when it differs from the default.
    Value createSnapshot() override;
    // Replaces every preset, leaves the list in read mode with no preset triggered and keeps the
    // owner's type string. A preset entry that is no dictionary is kept as it is and written
    // back at its place by the next snapshot.
    void loadSnapshotAndOutput(const Value& snap, bool output) override;
    // An older list: exactly two entries, one of them "readWriteButton".
    static bool _isB7SnapDict(const Value& dict);
    static Value _convertB7SnapDict(const Value& dict);

    // ---- class-wide: the strips' offscreen render pass (LocalPresetUIObjectControl.cpp) and the
    // shared inspector
    static void _renderAllLocalPresetObjects();
    static LocalPresetInspectorSlot& inspectorInstance();
    static void inspectThisObject(const Ref<LocalPresetUIObject>& list);
    static void inspectThisObjectToo(const Ref<LocalPresetUIObject>& list);
    static void uninspectThisObject(const LocalPresetUIObject* list);
    static void uninspectAll();
    static Ref<Object> firstInspectedObject();

protected:
    LocalPresetUIObject() = default;
    void generalInit() override;

private:
    // The registered targets still alive, copied out of the lock: none is held while they run.
    std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> liveTargets() const;
    void triggerPresetMainThread();
    // The echo of every preset's trigger receiver: on for active, off for the others. Returns
    // the count and the index of active (-1 when it is not in the list).
    std::pair<int32_t, int32_t> echoPresets(const KXUIObjectPreset* active) const;
    void echoNavigation(int32_t n, int32_t index, const std::string& name) const;
    void sendToSenders(int32_t index, int32_t count, const std::string& name) const;
    void navigateTo(long index, bool skipDuplicate);
    void navigate(BoolNodeReceiver* receiver, bool toggle);
    void navReceiverEnableFlagChanged();
    void refreshInspectorTables() const;
    int32_t indexOfLastTriggered() const;

    struct NavReceivers {
        Ref<BoolNodeReceiver> moveUp, moveDown, random;
        Ref<FloatNodeReceiver> floatPos, index;
        Ref<StringNodeReceiver> itemName;
        Ref<KXNodeReceiver> at(int32_t k) const;
    };
    bool navReceiversMade() const { return navMade_.load(std::memory_order_acquire); }
    // The navigation receivers, made when they are not yet (and the list is not torn down).
    const NavReceivers& nav() const { return navReceiversMade() ? nav_ : makeNav(); }
    const NavReceivers& makeNav() const;
    // The navigation receivers when made, without making them.
    const NavReceivers* madeNav() const { return navReceiversMade() ? &nav_ : nullptr; }
    static void describeNavReceivers(const NavReceivers& nav, const std::string& description);

    mutable std::mutex targetLock_;
    std::vector<std::pair<std::string, WeakRef<Object>>> targets_;  // in registration order
    mutable std::mutex lastTriggeredPresetLock_;
    WeakRef<KXUIObjectPreset> lastTriggeredPreset_;
    std::mutex prstToLoadLock_;
    Ref<KXUIObjectPreset> prstToLoad_;
    bool pendingPrstToLoad_ = false;
    mutable std::mutex settingsLock_;  // presetTypeString_
    std::string presetTypeString_;
    std::atomic<bool> skipDupNavTriggers_{true}, disableAfterWriteFlag_{false};
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};
    mutable std::mutex navLock_;  // making and tearing down nav_; navClosed_, navDescription_
    mutable NavReceivers nav_;    // set once, under navLock_, before navMade_
    mutable std::atomic<bool> navMade_{false};
    bool navClosed_ = false;
    // The last description pushed to the receivers while they were unmade.
    std::optional<std::string> navDescription_;
    Ref<ButtonUIObject> plusButtonObject_, editButtonObject_, prevPageButtonObject_, nextPageButtonObject_;
    NotificationToken redrawToken_;
    KeptEntries keptPresets_;
};
