#pragma once
// What the button and slider grids share: a columns x rows grid of cell models that acts as one
// item. The cells are in grid order (index = row x columns + column, row 0 at the top), each a
// model of its own; receiver k of the group drives cell k and echoes it. A size change keeps the
// cells that lie in both grids (with their state) and makes or removes the others; the views
// (CellGroupView) follow on the main thread. Cells are titled by their grid position.
//
// Counts are whole numbers from 0 to kMaxCount a side: stored sizes are rounded and clamped,
// and non-finite ones ignored, with a log line. New receivers are appended, so the receivers
// that drive cells 0 to k - 1 keep driving them.
//
// Receivers call the group on the thread that delivered their value; cells fire the group on
// the thread that changed them. The cell list is read/write locked; propLock_ guards the counts
// and flags and is never held while the group calls out.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/uiobjects/base/KXUIObject.h"
#include "app/uiobjects/slider/SliderInspectorHook.h"

class CellGroup : public KXUIObject {
public:
    static constexpr int kMaxCount = 64;
    struct Counts {
        int columns = 0, rows = 0;
        int cells() const { return columns * rows; }
        bool operator==(const Counts&) const = default;
    };
    // The size string "{c, r}" read from a snapshot; each side rounded and clamped to 0 to
    // kMaxCount (logged when it had to be); nullopt (logged) for anything without two finite
    // numbers. op names the caller in the log line.
    static std::optional<Counts> countsFromSizeString(const Value& v, const char* op);
    static std::string sizeString(Counts c);
    static Counts clampedCounts(double columns, double rows, const char* op);
    // The cell frames for bounds of w x h points: cells 2 points apart (1 at the edges), row 0
    // at the top, the remainders left empty at the right and bottom. Empty for 0 cells.
    static std::vector<gfx::Rect> cellFrames(double w, double h, Counts c);
    // "%d" of the row for one column, of the column for one row, else "c,r"; "" without titles.
    static std::string cellTitle(int column, int row, Counts c, bool titleFlag);

    void prepareToBeDeleted() override;

    // Rebuilds the grid (clamped); nothing when the size is unchanged.
    void setCounts(Counts c, bool output);
    Counts counts() const;
    bool titleFlag() const;
    void setTitleFlag(bool flag);
    const Ref<MutLockArray<KXUIObject>>& cells() const { return cells_; }
    long cellCount() const { return static_cast<long>(cells_->lockCount()); }
    // Each cell's value in grid order; empty without cells.
    std::vector<double> normalizedValArray() const;
    // The index of a receiver in the receiver list (by identity); -1 when it is not there.
    long indexOfReceiver(const KXNodeReceiver* receiver) const;

    int32_t echoNoteOnVel() const { return echoNoteOnVel_.load(); }
    int32_t echoNoteOffVel() const { return echoNoteOffVel_.load(); }
    // Store the velocity (clamped to 0-127), publish, refresh the inspector's tables.
    void setEchoNoteOnVel(int32_t v);
    void setEchoNoteOffVel(int32_t v);

    Ref<KXNodeReceiver> createNewReceiver() override;
    void deleteReceiverAtIndex(int32_t index) override;
    void setUIItemDescription(const std::string& description) override;
    void setInspected(bool flag) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {
        inspector().setTablesNeedRefresh();
    }
    void nodeReceiverNodeDeleted(KXNodeReceiver* r, const Ref<OSCNode>& node) override {
        KXUIObject::nodeReceiverNodeDeleted(r, node);
        inspector().setTablesNeedRefresh();
    }

    // Publishes the group: the cells' states out through the receivers (and senders), then the
    // delegate hears it.
    virtual void bang() = 0;
    // The class's inspector slot.
    virtual SliderInspectorSlot& inspector() const = 0;
    // Shows the group in its class's inspector (too: alongside what it shows, where the
    // inspector shows more than one), after the low-level items were uninspected.
    void inspectGroup(bool too);
    virtual void resendLastEchoMsg() = 0;

protected:
    CellGroup() = default;
    void generalInit() override;
    // A new cell model (its action already reaching the group).
    virtual Ref<KXUIObject> makeCell() = 0;
    virtual void titleCell(KXUIObject& cell, const std::string& title) = 0;
    virtual double cellValue(const KXUIObject& cell) const = 0;
    // The cells a rebuild removed (already torn down).
    virtual void cellsRemoved(const std::vector<Ref<KXUIObject>>&) {}
    // After a rebuild, before the views follow: the delegate's changed callback.
    virtual void gridChanged() = 0;
    virtual void inspectChanged() = 0;
    // The snapshot keys both groups share ("title", the counts under countsKey, "NoRcrNoVis",
    // "echNOn", "echNOff", "rcvrs", the cells under cellsKey) and their loading.
    Value createGroupSnapshot(const char* countsKey, const char* cellsKey) const;
    void loadSharedSettings(const Value& d, const char* countsKey, const char* op);
    void loadCellSnapshots(const Value& cells, const std::function<void(KXUIObject&)>& after = {});
    void setLoadingWithoutOutput(bool flag) { setOutputOnReceiverUpdate(!flag); }
    void storeEchoVelocities(const Value& d);

    mutable std::mutex propLock_;  // counts_, titleFlag_

private:
    void retitle(Counts c, bool titleFlag);

    Counts counts_;
    bool titleFlag_ = true;
    Ref<MutLockArray<KXUIObject>> cells_ = MutLockArray<KXUIObject>::make();
    std::atomic<int32_t> echoNoteOnVel_{127}, echoNoteOffVel_{0};
};

// The inspection class operations of a grid class, forwarded to its own slot.
template <class Self>
class InspectableGroupClass {
public:
    static SliderInspectorSlot& inspectorInstance() {
        static auto* slot = new SliderInspectorSlot;
        return *slot;
    }
    static void inspectThisObject(const Ref<Self>& g) {
        if (g) g->inspectGroup(false);
    }
    static void inspectThisObjectToo(const Ref<Self>& g) {
        if (g) g->inspectGroup(true);
    }
    static void uninspectThisObject(const Self* g) {
        if (g) inspectorInstance().uninspectThisObject(g);
    }
    static void uninspectAll() { inspectorInstance().uninspectAll(); }
    static Ref<Object> firstInspectedObject() { return inspectorInstance().firstInspectedObject(); }
};
