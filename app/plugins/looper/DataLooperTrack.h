#pragma once
// One track of a data looper: a mode pop-up, a value slider and a lock button (item models
// that receivers can drive), the recorded points sorted by time, and a node of the main
// address space, "/<looper>/<track>", that gets one double per control tick while the clock
// moves. Once per tick the looper hands the track the clock's time in measures; the track
// turns it into a position inside its own loop and records, overdubs or plays back there.
//
// Threads: applyClockTime runs on the control tick's queue; mode changes come from the pop-up
// (main thread or a receiver's thread) and from the tick itself; views and the editor read
// copies of the points. lock_ guards every field below it; it is never held while the node
// dispatches, a control outputs or the recorder is asked for its options.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/plugins/looper/DataLooperTrackValue.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

class ButtonUIObject;
class OSCNode;
class PopUpButtonUIObject;
class SliderUIObject;
class DataLooperTrack;

// Told after every real mode change, on the thread that made it (the main thread, a receiver's
// thread, or the control tick when a wait to stop ends).
class DataLooperTrackDelegate {
public:
    virtual ~DataLooperTrackDelegate() = default;
    virtual void trackModeChanged(DataLooperTrack& track, int64_t newMode, int64_t oldMode) = 0;
};

// What a track asks of its looper.
class DataLooperTrackRecorder {
public:
    virtual ~DataLooperTrackRecorder() = default;
    virtual bool waitToStart() const = 0;
    virtual bool continueRecording() const = 0;
    virtual bool truncateFlag() const = 0;
    virtual double truncateThreshold() const = 0;
    virtual std::string pluginName() const = 0;
    virtual int clockBeatsPerMeasure() const { return 4; }
    // What the track's preview asks for (nothing by default).
    virtual void selectTrackNamed(const std::string&) {}
    virtual Ref<DataLooperTrack> duplicateTrack(const Ref<DataLooperTrack>&) { return nullptr; }
    virtual void deleteTrack(const Ref<DataLooperTrack>&) {}
};

class DataLooperTrack : public Object {
    friend struct ::ObjectFactory;

public:
    enum Mode : int64_t {
        kNone = 0,
        kSolo = 1,
        kPlay = 2,
        kRecNew = 3,
        kRecAdd = 4,
        kRecOver = 5,
        kPlayOnceThenSolo = 6
    };
    enum Status : int64_t { kStatusNone = 0, kStatusSolo = 1, kStatusPlaying = 2, kStatusRecording = 3 };
    static bool isRecordMode(int64_t mode) { return mode >= kRecNew && mode <= kRecOver; }

    static Ref<DataLooperTrack> make();
    void prepareToBeDeleted() override;
    bool deleted() const { return objectDeleted(); }
    // "<DatRecTrack %s>"
    std::string description() const override;

    // The default snapshot of new tracks' mode pop-ups (the user default
    // "datRecTrackModePUBSnap"; a null Value clears it).
    static Value dataLooperTrackModePUBSnap();
    static void setDataLooperTrackModePUBSnap(const Value& snap);

    // The editor that shows the track (held weakly), or none.
    void setTrackDelegate(const std::shared_ptr<DataLooperTrackDelegate>& delegate);
    std::shared_ptr<DataLooperTrackDelegate> trackDelegate() const;

    void setRecorder(const std::shared_ptr<DataLooperTrackRecorder>& recorder);
    std::shared_ptr<DataLooperTrackRecorder> recorder() const;

    // Names the track and finds, makes or moves its node "/<looper>/<name>". Uniqueness and
    // validity are the looper's business.
    void setName(const std::string& name);
    std::string name() const;
    Ref<OSCNode> node() const;
    std::string nodeAddress() const;

    const Ref<PopUpButtonUIObject>& modePUB() const { return modePUB_; }
    const Ref<SliderUIObject>& valueSlider() const { return valueSlider_; }
    const Ref<ButtonUIObject>& lockButton() const { return lockButton_; }
    bool locked() const;

    void setMode(int64_t mode);
    int64_t mode() const;
    int64_t status() const;
    std::string trackLabel() const;
    bool waitingToStart() const;
    bool waitingToStop() const;

    DataLooperTrackValues values() const;
    DataLooperTrackValues valuesBeforeRecording() const;
    size_t valueCount() const;
    // Replaces the points (the editor's and a paste's completion): refused while recording, so
    // nothing interleaves with the tick's appends. Sorts a copy first. Answers whether it took them.
    bool editCompleteLoadTrackVals(DataLooperTrackValues values);
    // The last point's time, -1 when empty.
    double trackValsMaxDuration() const;
    // The loop length in whole measures: the last time rounded half away from zero, 0 when empty.
    double loopLength() const;
    int64_t indexOfValueLessThanOrEqualToTime(double t) const;
    double interpolatedValueForTime(double t) const;
    double lastTime() const;
    double sliderValue() const;
    void setIntegralNumberOfMeasures(int64_t measures);
    // Bumped whenever the points change (views redraw on a change).
    uint64_t generation() const { return generation_.load(); }

    // What dragging the track out binds a control to: receiver snapshots whose source is the
    // track's node, under "BoolNodeReceiver" and "FloatNodeReceiver"; null without a node.
    Value createDragSourceSnapDict() const;
    // The drag's pasteboard data: the decimal receiver, the one kind drop targets take.
    std::optional<Value::Data> dataSourceDragPayload() const;

    // One control tick: t is the clock's time in measures.
    void applyClockTime(double t);

    Value createSnapshot();
    void loadSnapshot(const Value& snap);

    void setUIItemDescription(const std::string& description);

    // The actions of the controls.
    void modePUBUsed();
    void valueSliderUsed();

protected:
    DataLooperTrack() = default;

private:
    void followupAfterSetNewMode(int64_t newMode, int64_t oldMode);
    void finishRecording();
    double loopLengthLocked() const;
    void bump() { generation_.fetch_add(1); }

    Ref<PopUpButtonUIObject> modePUB_;
    Ref<SliderUIObject> valueSlider_;
    Ref<ButtonUIObject> lockButton_;

    mutable std::mutex lock_;
    std::weak_ptr<DataLooperTrackRecorder> recorder_;
    std::weak_ptr<DataLooperTrackDelegate> delegate_;
    WeakRef<OSCNode> node_;
    std::string name_;
    std::string description_;
    DataLooperTrackValues vals_;
    DataLooperTrackValues valsBeforeRecording_;
    int64_t mode_ = kNone;
    int64_t lastMode_ = kNone;
    double sliderValue_ = 0;
    double lastTime_ = 0;
    // The clock's time at the last tick (NaN before the first), and whether a clock that went
    // back inside its measure was logged already.
    double lastClock_ = std::numeric_limits<double>::quiet_NaN();
    bool backLogged_ = false;
    bool waitingToStart_ = false;
    bool waitingToStop_ = false;
    int64_t trackModeAfterStop_ = kNone;
    std::atomic<uint64_t> generation_{1};
};
