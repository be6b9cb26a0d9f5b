#pragma once
// A panel's list of local presets. The panel registers the parts of itself that a preset holds
// as targets, each under a key; a preset stores, per key, that target's own preset snapshot.
// Triggering a preset recalls it (every registered target whose key it holds loads its part)
// or, in write mode, stores the current state into it; either way it becomes the last
// triggered preset, its trigger receiver echoes on and the others off, and the delegate hears
// localPresetTriggered. Presets are the item's preset array (names "1", "2", ... unless given).
//
// Triggers may come on any thread: with triggerOnMain set they are applied on the main thread,
// and of a burst only the latest. Targets are held weakly; neither lock is held while a target
// saves or loads its part.

#include <mutex>
#include <optional>
#include <string>

#include "app/elements/presets/LocalPresetDelegateProtocol.h"
#include "app/elements/presets/LocalPresetTargetProtocol.h"
#include "app/uiobjects/base/KXUIObject.h"

class LocalPresetUIObject : public KXUIObject {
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

    // The one entry of every trigger (see the class comment).
    void presetTriggered(const Ref<KXUIObjectPreset>& preset) override;
    // With load NO the stored snapshot is neither loaded nor written.
    void presetTriggeredLoadOrModifySnapshot(const Ref<KXUIObjectPreset>& preset, bool load);
    // A new preset holding the current state, marked as triggered; nothing is loaded.
    Ref<KXUIObjectPreset> plusButtonUsed();
    Ref<KXUIObjectPreset> lastTriggeredPreset() const;
    // nullopt for a deleted list or when nothing was triggered.
    std::optional<std::string> lastTriggeredPresetName() const;

    // Write mode (the read/write toggle): a trigger stores the state into the preset; with the
    // process-wide disable-after-write switch (user default "SPDisableAfterWrite2", YES when
    // missing) every write ends it.
    void setWriteMode(bool flag) { writeMode_.store(flag); }
    bool writeMode() const { return writeMode_.load(); }
    static void setGlobalDisableAfterWrite(bool flag);
    static bool globalDisableAfterWrite();
    // The list's own flag ("dsblWr"): stored and saved; writes follow the global switch.
    void setDisableAfterWrite(bool flag) { disableAfterWriteFlag_.store(flag); }
    bool disableAfterWrite() const { return disableAfterWriteFlag_.load(); }

    void setPresetTypeString(const std::string& type);
    std::string presetTypeString() const;
    void setSkipDupNavTriggers(bool flag) { skipDupNavTriggers_.store(flag); }
    bool skipDupNavTriggers() const { return skipDupNavTriggers_.load(); }
    void setEchoNoteOnVel(int32_t v);
    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    void setEchoNoteOffVel(int32_t v);
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }

    // "%@ -> Local Preset UI item".
    void setUIItemDescription(const std::string& description) override;

    // The list's own snapshot ("lclPrsts" in panel snapshots): "NoRcrNoVis", "echNOn",
    // "echNOff", "skpDupNvTr", "dsblWr", "prsts" (the presets: {"rcvr", "snap", "nam"}),
    // "pts" and "sndrs", each only when it differs from the default. The navigation receiver
    // and button entries of a loaded snapshot are kept as they were and written back.
    Value createSnapshot() override;
    // Replaces every preset, leaves the list in read mode with no preset triggered and keeps the
    // owner's type string. Entries of the wrong kind are skipped.
    void loadSnapshotAndOutput(const Value& snap, bool output) override;

protected:
    LocalPresetUIObject() = default;
    void generalInit() override;

private:
    // The registered targets still alive, copied out of the lock: none is held while they run.
    std::vector<std::pair<std::string, Ref<LocalPresetTargetProtocol>>> liveTargets() const;
    void triggerPresetMainThread();
    // The echo of every preset's trigger receiver: on for active, off for the others.
    void echoPresets(const KXUIObjectPreset* active) const;

    mutable std::mutex targetLock_;
    std::vector<std::pair<std::string, WeakRef<Object>>> targets_;  // in registration order
    mutable std::mutex lastTriggeredPresetLock_;
    WeakRef<KXUIObjectPreset> lastTriggeredPreset_;
    std::mutex prstToLoadLock_;
    Ref<KXUIObjectPreset> prstToLoad_;
    bool pendingPrstToLoad_ = false;
    mutable std::mutex settingsLock_;  // the two below
    std::string presetTypeString_;
    Value keptEntries_ = Value::dictionary();
    std::atomic<bool> writeMode_{false}, skipDupNavTriggers_{true}, disableAfterWriteFlag_{false};
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};
};
