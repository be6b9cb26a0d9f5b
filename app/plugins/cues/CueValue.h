#pragma once
// One entry of a cue list: a start time on the list's timeline and one action when the
// timeline reaches it (set a data source to a value, trigger a library item on a layer, fire
// an event), or a group of type 1 whose members share its start time and follow its enabled
// and locked flags. Each cue owns a jump receiver that jumps the list to it. Its snapshot is
// the cue format of cue lists, presets and the cue pasteboard.
//
// Threads: the main thread edits, the list's pass reads on "DSProc", the jump receiver calls
// in on the thread of the message. Fields are guarded by propLock_, held only for the access;
// the delegate is told after the lock is released.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/control/cues/CueValueProtocol.h"
#include "app/control/receivers/BoolNodeReceiver.h"
#include "app/library/items/KXFileDelegateProtocol.h"
#include "platform/basics/MutLockArray.h"
#include "platform/foundation/Value.h"

class CueValue;
class KXFile;
namespace ui {
class Image;
}  // namespace ui

// What a cue tells the list that owns it.
class CueValueDelegateProtocol {
public:
    virtual ~CueValueDelegateProtocol() = default;
    virtual bool preloadMedia() const = 0;
    virtual bool cueValueIsPathSafe(CueValue* cue, const std::string& path) = 0;
    virtual void cueValueChanged(const Ref<CueValue>& cue) = 0;
    virtual void cueValueMediaUpdated(const Ref<CueValue>& cue) = 0;
    virtual void jumpToCue(const Ref<CueValue>& cue) = 0;
};

class CueValue : public Object,
                 public CueValueProtocol,
                 public KXFileDelegateProtocol,
                 public BoolReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static Ref<CueValue> createAtStartTime(double seconds);
    void prepareToBeDeleted() override;
    bool deleted() const { return deleted_.load(); }

    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);
    // The older format: "startTime" one frame early; converted when fps is above 0.
    void loadLegacySnapshot(const Value& snap, double fps);

    std::optional<std::string> cueName() const;
    void setCueName(const std::optional<std::string>& name);
    std::optional<std::string> targetName() const;
    void setTargetName(const std::optional<std::string>& name);
    std::optional<std::string> cueNote() const;
    void setCueNote(const std::optional<std::string>& note);
    void setStringValue(const std::optional<std::string>& text);
    std::optional<double> numberValue() const;
    void setNumberValue(const std::optional<double>& number);
    void setColorValue(const OSCColor& colour);
    void setType(int64_t type);
    void justSetType(int64_t type);
    int64_t fadeCurve() const;
    void setFadeCurve(int64_t curve);
    // Not taken by a locked cue; a group passes it on to every member.
    void setStartTime(double seconds);
    void justSetStartTime(double seconds);
    bool enabled() const;
    void setEnabled(bool flag);
    bool locked() const;
    void setLocked(bool flag);
    void setPossibleValIndex(int32_t index);
    uint64_t timeIndex() const;
    void setTimeIndex(uint64_t index);
    std::optional<std::string> filePath() const;
    void setFilePath(const std::optional<std::string>& path);
    Ref<KXFile> fileObject() const;
    std::optional<std::string> fileName() const;
    std::optional<std::string> mediaFilePath() const;
    // The library item's icon; for an item without one (or with one that does not decode) but
    // with a media file, the "StopProgressTemplate" glyph; else nullptr.
    Ref<ui::Image> thumbnail() const;
    Ref<CueValueDelegateProtocol> delegate() const;
    void setDelegate(const Ref<CueValueDelegateProtocol>& delegate);
    Ref<CueValue> parentCue() const;
    void setParentCue(const Ref<CueValue>& group);
    const Ref<BoolNodeReceiver>& jumpRxr() const { return jumpRxr_; }

    // CueValueProtocol
    double startTime() const override;
    int32_t possibleValIndex() const override;
    double doubleValue() const override;
    int32_t intValue() const override;
    bool boolValue() const override;
    std::optional<OSCColor> colorValue() const override;
    std::optional<std::string> stringValue() const override;
    int64_t type() const override;

    bool isGroup() const { return type() == kCueTypeGroup; }
    std::vector<Ref<CueValue>> subCues() const;
    int32_t subCueCount() const;
    Ref<CueValue> subCueAtIndex(int32_t index) const;
    // 1 set, 0 clear; a group answers -1 when its members differ.
    int enabledState() const;
    int lockedState() const;
    bool enabledReceiver() const;
    // The value by type as text or number; nullopt on a deleted cue or one without a value.
    std::optional<Value> currentTypeValue() const;
    std::optional<std::string> groupValue() const;
    // "unselected"/"selected" by enabled, then "sync"/"unsync" by the receiver; null when missing.
    Value getRelevantColorDict() const;

    // Membership: a member leaves its previous group first; groups do not nest.
    bool insertSubCues(const std::vector<Ref<CueValue>>& cues, int32_t index = 0);
    bool insertSubCue(const Ref<CueValue>& cue, int32_t index = 0);
    void removeSubCues(const std::vector<Ref<CueValue>>& cues);
    void removeSubCue(const Ref<CueValue>& cue) { removeSubCues({cue}); }

    void setUIItemDescription(const std::optional<std::string>& description);
    void jumpButtonUsed();
    void cueValueDataSourcePossibleValsChanged(const std::string& dsName, const std::vector<OSCValue>& oldVals,
                                               const std::vector<OSCValue>& newVals);
    void updateFileStatus();

    // BoolReceiverDelegateProtocol
    bool boolReceiverIsPathSafe(BoolNodeReceiver* receiver, const std::string& path) override;
    void boolReceiverEnableFlagChanged(BoolNodeReceiver*) override {}
    void boolReceiverValueReceived(BoolNodeReceiver* receiver, bool value) override;
    void boolReceiverToggleReceived(BoolNodeReceiver* receiver) override;
    void boolReceiverValReceivedButNoActionTaken(BoolNodeReceiver*) override {}
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override { notifyChanged(); }
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override { notifyChanged(); }

    // KXFileDelegateProtocol
    void fileDidLoad(const Ref<KXFile>& file) override;
    void fileDidChange(const Ref<KXFile>& file) override;
    int64_t statusForFile(const Ref<KXFile>& file) override;
    void fileWillBeDeleted(const Ref<KXFile>& file) override;
    std::string fileDelegateDisplayName(const Ref<KXFile>&) override { return {}; }

protected:
    explicit CueValue(double startTime);

private:
    struct Props {
        std::optional<std::string> cueName, targetName, cueNote;
        int64_t type = kCueTypeNone;
        int64_t fadeCurve = 0;
        double startTime = 0;
        bool enabled = true;
        bool locked = false;
        bool snapshotLoading = false;
        std::optional<std::string> stringValue = std::string();
        std::optional<double> numberValue = 0.0;
        OSCColor colorValue{0, 0, 0, 1};
        int32_t possibleValIndex = -1;
        std::optional<std::string> filePath;
        Ref<KXFile> fileObject;
        uint64_t timeIndex = 0;
    };
    Props props() const;
    // One field, read without copying the others.
    template <class T>
    T prop(T Props::*field) const {
        std::lock_guard lk(propLock_);
        return props_.*field;
    }
    // A member is read without members of its own.
    void loadSnapshot(const Value& snap, bool withMembers);
    // Sets a field; tells the delegate when it changed and no snapshot is loading.
    template <class T>
    void setProp(T Props::*field, T value);
    void notifyChanged();
    void notifyMedia();
    void jump();
    // Takes the time unless locked; a group passes it on. Answers whether it was taken.
    bool applyStartTime(double seconds);
    int flagState(bool Props::*flag) const;
    // Sets a flag on the cue and every member; tells the delegate when it changed.
    void setFlag(bool Props::*flag, bool value);
    void leavePreviousGroup(const Ref<CueValue>& cue);
    void adoptGroupName(const Ref<CueValue>& group);
    std::vector<Ref<CueValue>> dissolve(const Ref<CueValue>& group);
    void placeMember(const Ref<CueValue>& cue, int32_t index, long n, long at);

    std::atomic<bool> deleted_{false};
    mutable std::mutex propLock_;
    Props props_;
    WeakRef<CueValueDelegateProtocol> delegate_;
    WeakRef<CueValue> parentCue_;
    Ref<MutLockArray<CueValue>> subCuesArray_ = MutLockArray<CueValue>::make();
    Ref<BoolNodeReceiver> jumpRxr_;
};

// The last entry whose start time is at or before t in cues sorted by start time; kNotFound
// when there is none.
template <class C>
long IndexOfCueAtOrBeforeTime(const std::vector<C>& cues, double t) {
    if (cues.empty()) return kNotFound;
    const long last = static_cast<long>(cues.size()) - 1;
    if (t >= cues.back()->startTime()) return last;
    const double first = cues.front()->startTime();
    if (first > t) return kNotFound;
    if (first == t) return 0;
    long lo = 0, hi = last;
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        if (cues[static_cast<size_t>(mid)]->startTime() <= t)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}
