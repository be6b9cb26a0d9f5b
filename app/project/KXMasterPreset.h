#pragma once
// A workspace preset: a named, recallable picture of the workspace. It keeps the layer-list
// snapshot and the plug-in list snapshot as keyed archives, a thumbnail of the output, a
// description, a lock against edits from the interface, fade-out and fade-in times, its own
// sub-presets and a boolean receiver whose input recalls it. Beside the archives it keeps a
// restore tree of KXPresetNode objects built from them: per layer (and each of its panels) and
// per plug-in, what a recall restores, and per layer whether it fades.
//
// Every live preset is in one registry, against which new names are made unique. Reading a
// snapshot decodes its archives through the allow-list decoder; whatever else they hold is
// logged and treated as missing. Names, fade times and the inspected flag are guarded by
// their own short locks; the tree and the archives change on the main thread only.

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/foundation/ground/KeptEntries.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Image.h"

class KXMasterPreset;

class KXPresetNode : public Object {
    friend struct ::ObjectFactory;

public:
    enum Type : int64_t {
        kRoot = 0,
        kLayer = 1,
        kGroupLayer = 2,
        kSource = 3,
        kEffects = 4,
        kComposition = 5,
        kGroup = 6,
        kPlugin = 7,
    };
    // The two bits of a panel node's state.
    static constexpr int32_t kRestoreWindow = 1, kRestoreContent = 2;

    static Ref<KXPresetNode> createWithType(int64_t type);

    int64_t presetType() const { return type_; }
    void setPresetType(int64_t type) { type_ = type; }
    const std::string& propertyName() const { return name_; }
    void setPropertyName(const std::string& name) { name_ = name; }
    int32_t state() const { return state_; }
    void setState(int32_t state) { state_ = state; }
    const std::vector<Ref<KXPresetNode>>& subNodes() const { return subNodes_; }
    // The node (or preset, for a root) that holds this one.
    Ref<Object> parentNode() const { return parent_.lock(); }
    void setParentNode(const Ref<Object>& parent) { parent_ = parent; }

    // Appends and takes the child (nullptr ignored).
    void addNode(const Ref<KXPresetNode>& node);
    void removeAllSubNodes();
    // This node when its name matches, else the first match depth-first below it.
    Ref<KXPresetNode> subNodeNamed(const std::string& name);
    // The root whose parent is a preset; nullptr without parent.
    Ref<KXPresetNode> highestParentNode();
    // "none", "UI", "state" or "all" for a panel state.
    static const char* stateName(int32_t state);
    std::string description() const override;

private:
    KXPresetNode() = default;
    std::string describe(int depth) const;

    int64_t type_ = kRoot;
    WeakRef<Object> parent_;
    std::string name_;
    int32_t state_ = 1;
    std::vector<Ref<KXPresetNode>> subNodes_;
};

class KXMasterPreset : public Object, public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr const char* kCanvasName = "Canvas/Main Output";
    static constexpr const char* kLayersRootName = "Restore Layers";
    static constexpr const char* kPluginsRootName = "Restore Plugins";
    // Stored fade times beyond this (seconds) are read as this.
    static constexpr double kMaxFadeSeconds = 3600;

    static Ref<KXMasterPreset> create();
    // nullptr for a value that is no dictionary.
    static Ref<KXMasterPreset> createWithSnapshot(const Value& snap);
    // "Preset %d" (or "<base> %d") with the first number no registered preset's name uses.
    static std::string createUniquePresetName(const std::string& base = {});
    static bool isNameUnique(const std::string& name);
    // A stored or typed fade time as a usable one: not a finite number or negative → 0;
    // capped at kMaxFadeSeconds.
    static double sanitizedFadeSeconds(const Value& stored);
    static double sanitizedFadeSeconds(double seconds);

    void prepareToBeDeleted() override;
    std::string description() const override;

    // Sub-preset entries the snapshot held that make no preset go back where they were.
    Value createSnapshot() const;

    std::string presetName() const;
    // Also names the receiver "Trigger Workspace Preset '<name>'".
    void setPresetName(const std::string& name);
    Ref<ui::Image> presetThumb() const;
    void setPresetThumb(const Ref<ui::Image>& image);
    std::string presetDescription() const;
    void setPresetDescription(const std::string& text);
    bool lockFlag() const { return lockFlag_.load(); }
    void setLockFlag(bool flag) { lockFlag_.store(flag); }
    double presetFadeInDuration() const;
    double presetFadeOutDuration() const;
    void setPresetFadeInDuration(double seconds);
    void setPresetFadeOutDuration(double seconds);
    // Names of the layers (and "Canvas/Main Output") that fade on recall, in tree order.
    std::vector<std::string> presetFadeLayerNames() const;

    // Fresh decoded copies of the archives; null when missing or unreadable.
    Value layersSnapDict() const;
    Value pluginsSnapDict() const;
    // Archive the dictionary and rebuild that part of the restore tree (nothing for a
    // non-dictionary or a deleted preset).
    void setLayersSnapDict(const Value& dict);
    void setPluginsSnapDict(const Value& dict);
    Value::Data layersSnapData() const;
    Value::Data pluginsSnapData() const;

    const Ref<MutLockArray<KXMasterPreset>>& subPresets() const { return subPresets_; }
    Ref<KXMasterPreset> parentPreset() const { return parent_.lock(); }
    void setParentPreset(const Ref<KXMasterPreset>& parent) { parent_ = parent; }
    const Ref<BoolNodeReceiver>& nodeReceiver() const { return receiver_; }
    const Ref<KXPresetNode>& layersNode() const { return layersNode_; }
    const Ref<KXPresetNode>& pluginsNode() const { return pluginsNode_; }
    bool restoreLayers() const { return restoreLayers_; }
    void setRestoreLayers(bool flag) { restoreLayers_ = flag; }
    bool restorePlugins() const { return restorePlugins_; }
    void setRestorePlugins(bool flag) { restorePlugins_ = flag; }
    bool inspected() const;
    void setInspected(bool flag);

    // Restore-tree building from the decoded snapshots.
    void parseLayerSnap(const Value& entry);
    void parsePluginsSnap(const Value& snap);
    static const Value* findLayerSnapNamed(const std::string& name, const Value& entry);
    static Value* findLayerSnapNamed(const std::string& name, Value& entry);

    // Whether the preset is this one or lies below it.
    bool containsPreset(const Ref<KXMasterPreset>& preset) const;
    // Depth-first pre-order over the tree; `top` is the section's top-level list.
    Ref<KXMasterPreset> findNextPreset(const Ref<MutLockArray<KXMasterPreset>>& top) const;
    Ref<KXMasterPreset> findPrevPreset(const Ref<MutLockArray<KXMasterPreset>>& top) const;
    // The receiver echoes on for the triggered preset, off for every other, through the tree.
    void performEchoAgainstTriggeredPreset(const KXMasterPreset* triggered);

    // Receiver delegate: an "on" value or a toggle recalls the preset through the presets
    // section (any thread); source changes redraw the section's list.
    bool boolReceiverIsPathSafe(BoolNodeReceiver*, const std::string&) override { return true; }
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override;
    void boolReceiverValueReceived(BoolNodeReceiver*, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver*) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver* receiver) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override;
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override;

protected:
    KXMasterPreset() = default;

private:
    void generalInit();
    void initWithSnapshot(const Value& snap);
    void registerSelf();
    void unregisterSelf();
    Ref<KXMasterPreset> findNextUsingSubPresets(bool useSubPresets, const Ref<MutLockArray<KXMasterPreset>>& top) const;
    Ref<MutLockArray<KXMasterPreset>> container(const Ref<MutLockArray<KXMasterPreset>>& top) const;
    void fillFromController(const Ref<KXPresetNode>& node, const Value& controller);

    std::atomic<bool> deleted_{false};
    mutable std::recursive_mutex inspectLock_;
    bool inspected_ = false;
    std::atomic<bool> lockFlag_{false};
    mutable std::mutex nameLock_;
    std::string name_;
    mutable std::mutex propertyLock_;  // thumbnail, description, archives
    Ref<ui::Image> thumb_;
    std::string description_;
    Value::Data layersData_, pluginsData_;
    mutable std::mutex fadeLock_;
    double fadeIn_ = 0, fadeOut_ = 0;
    std::vector<std::string> fadeLayerNames_;
    Ref<MutLockArray<KXMasterPreset>> subPresets_;
    KeptEntries keptSubs_;
    WeakRef<KXMasterPreset> parent_;
    Ref<BoolNodeReceiver> receiver_;
    Ref<KXPresetNode> layersNode_, pluginsNode_;
    bool restoreLayers_ = true, restorePlugins_ = true;
    bool registered_ = false;
};
