#pragma once
// One typed output variable of a cue list. It owns a node of the main address space (made
// by the cue list below its own node), a value type, a fade curve, an optional minimum and
// maximum, optional possible values that cues pick by index, the colour sub-nodes of a
// colour variable and its own data senders, which mirror every published value to MIDI,
// OSC or DMX. Once per control tick (on "DSProc") and when the user jumps to a cue, the cue
// list hands it its current cue, its next cue and the time; it publishes the value between
// them to its node, its sub-nodes and its senders.
//
// Threads: settings are edited on the main thread while the tick publishes; the settings,
// the node and the delegate are guarded by propLock_ and held only for the access. A jump
// and the tick never publish one data source at once: publications are serialised.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/control/cues/CueValueDataSourceDelegateProtocol.h"
#include "app/control/cues/CueValuePopUpCell.h"
#include "app/control/cues/CueValueProtocol.h"
#include "app/control/ground/ReceiverInspectorHook.h"
#include "app/control/senders/DataProviderSenderProtocol.h"
#include "platform/basics/MutLockDict.h"
#include "platform/osc/OSCAddressSpace.h"

class CueValueDataSource : public Object, public DataProviderSenderProtocol, public DataSenderDelegateProtocol {
public:
    // nullptr for no node.
    static Ref<CueValueDataSource> createWithNode(const Ref<OSCNode>& node, int64_t type);
    static Ref<CueValueDataSource> initWithNode(const Ref<OSCNode>& node, int64_t type) {
        return createWithNode(node, type);
    }

    // Removes the colour sub-nodes and the node from their address space and lets the senders go.
    void prepareToBeDeleted() override;

    Value createSnapshot() const;
    void loadSnapshot(const Value& snap);

    // The value between from and to at time t, to the node, the sub-nodes and the senders.
    void publishInterpolatedFromCueValue(const CueValueProtocol* from, const CueValueProtocol* to, double t);
    // One cue's own value to the node, without fade, range, list, sub-nodes or senders.
    void publishCueValue(const CueValueProtocol* cue);

    std::optional<std::string> cueNodeName() const;
    Ref<OSCNode> cueNode() const;

    // DataProviderSenderProtocol
    Ref<MutLockArray<DataSender>> senderArray() const override;
    Ref<DataSender> createDataSender() override;
    Ref<DataSender> dataSenderAtIndex(int32_t index) const override;
    void deleteDataSenderAtIndex(int32_t index) override;
    int32_t dataSenderCount() const override;
    void inspectSenderAtIndex(int64_t index) override;
    // DataSenderDelegateProtocol
    void senderDetailsChanged(const Ref<DataSender>& sender) override;

    // A remote value dragged from the OSCQuery browser: {"serverName", "snap"}. The data source
    // takes over its type, range and list and points its first sender at it.
    void oscSendDropHappened(const Value& dict);

    int64_t type() const;
    void setType(int64_t type);
    Ref<CueValueDataSourceDelegateProtocol> delegate() const;
    void setDelegate(const Ref<CueValueDataSourceDelegateProtocol>& delegate);
    // Configures every sender for the type.
    void updateAllowedDataSenderTypes();
    // Bit 1: "R", "G", "B" sub-nodes; bit 2: "H", "S", "V"; "A" with either (Color type only).
    void setColorMode(int64_t mask);
    int64_t colorMode() const;
    // The sub-node of a component letter, or nullptr.
    Ref<OSCNode> colorSubNode(const std::string& letter) const;

    // A copy of the possible values, in display order.
    std::vector<OSCValue> possibleVals() const;
    // nullopt empties the list without telling the delegate.
    void setPossibleVals(const std::optional<std::vector<OSCValue>>& values);
    void addPossibleVal();
    void deletePossibleValsAtIndexes(const std::set<long>& indexes);
    float nextUniquePossibleValFloat() const;
    int32_t nextUniquePossibleValInt() const;
    std::string nextUniquePossibleValStringForBaseString(const std::optional<std::string>& base) const;
    std::optional<std::string> displayTitleForPossibleValAtIndex(int32_t index) const;
    void updatePossibleValsPUBCell();
    Ref<CueValuePopUpCell> possibleValsPUBCell() const;
    void setPossibleValsPUBCell(const Ref<CueValuePopUpCell>& cell);
    bool typeSupportsPossibleVals() const;
    bool typeSupportsRange() const;

    bool usePossibleVals() const;
    void setUsePossibleVals(bool flag);
    double minVal() const;
    void setMinVal(double v);
    double maxVal() const;
    void setMaxVal(double v);
    bool hasMin() const;
    void setHasMin(bool flag);
    bool hasMax() const;
    void setHasMax(bool flag);
    int64_t fadeCurve() const;
    void setFadeCurve(int64_t curve);
    double lastTime() const;
    void setLastTime(double t);

    bool inspected() const { return inspected_.load(); }
    void setInspected(bool flag) { inspected_.store(flag); }

    // The class-wide inspector.
    static ReceiverInspectorSlot& inspectorSlot();
    static void inspectThisObject(const Ref<CueValueDataSource>& ds);
    static void inspectThisObjectToo(const Ref<CueValueDataSource>& ds);
    static void uninspectThisObject(const Ref<CueValueDataSource>& ds);
    static void uninspectAll();
    static Ref<CueValueDataSource> firstInspectedObject();

protected:
    CueValueDataSource(const Ref<OSCNode>& node, int64_t type);
    friend struct ::ObjectFactory;

private:
    // The settings guarded by propLock_.
    struct Props {
        int64_t type = 0;
        int64_t fadeCurve = 0;
        int64_t colorMode = 0;
        double lastTime = -1;
        double lastStartTime = -1;
        bool usePossibleVals = false;
        double minVal = 0;
        double maxVal = 1;
        bool hasMin = false;
        bool hasMax = false;
    };
    // One consistent read of the settings and the node.
    struct Settings : Props {
        Ref<OSCNode> node;
    };
    Settings settings() const;
    template <class T>
    void setSetting(T Props::*field, T value, std::optional<bool> tellDelegate);
    void configureSender(const Ref<DataSender>& sender, bool isNew) const;
    void changed(bool displayNeedsUpdate);
    void possibleValsChanged(const std::vector<OSCValue>& old);
    void updateColorSubNodes(int64_t mask, int64_t type, const Ref<OSCNode>& node);
    std::optional<OSCValue> possibleValAt(int32_t index) const;
    void sendToDataSenders(double v, bool fired, const std::optional<OSCColor>& colour,
                           const std::optional<std::string>& string, int64_t type);

    // Guarded by propLock_.
    mutable std::mutex propLock_;
    WeakRef<OSCNode> cueNode_;
    WeakRef<CueValueDataSourceDelegateProtocol> delegate_;
    Ref<MutLockArray<DataSender>> dataSenders_;
    Props props_;
    Ref<CueValuePopUpCell> possibleValsPUBCell_;

    Ref<MutLockDict<Ref<OSCNode>>> nodeDict_ = MutLockDict<Ref<OSCNode>>::make();
    mutable std::mutex valsLock_;
    std::vector<OSCValue> possibleVals_;

    std::recursive_mutex publishLock_;  // one publication at a time
    std::atomic<double> lastUpdateStart_;
    CueSentValue::EventLatch dmxEventLatch_;
    std::atomic<bool> inspected_{false};
};
