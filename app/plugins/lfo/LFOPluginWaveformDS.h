#pragma once
// One track of an LFO: a curve that publishes its value to its own node of the main address space
// once per control tick, and that can record the values reaching another node (the record
// receiver, "/Mouse/X" by default) into curve nodes that keep the steps, peaks and troughs of
// the movement. Samples arrive on the thread that dispatched them; starting, taking samples,
// simplifying and finishing are serialised by the track's record lock.

#include <functional>
#include <mutex>
#include <string>

#include "app/control/curves/KXWaveform.h"
#include "app/control/receivers/FloatNodeReceiver.h"
#include "platform/osc/OSCNode.h"

class LFOPluginWaveformDS : public KXWaveform, public FloatReceiverDelegateProtocol {
    friend struct ::ObjectFactory;

public:
    static constexpr double kMinimumTimeBetweenRecordNodes = 0.15;

    // nullptr without a node or a delegate (an Object adopting WaveformDelegateProtocol).
    static Ref<LFOPluginWaveformDS> createWithNode(const Ref<OSCNode>& node, const Ref<Object>& delegate);
    void prepareToBeDeleted() override;

    // The curve's snapshot plus "nodeName" and "recordNode".
    Value createSnapshot() override;
    void loadSnapshot(const Value& snap) override;

    Ref<OSCNode> waveformNode() const;
    // nullptr removes the held node from the main address space.
    void setWaveformNode(const Ref<OSCNode>& node);
    // The node's full address, or "" without a node.
    std::string wavePath() const override;
    // The node's name; "" without a node.
    std::string trackName() const;
    // Renames the node; false (and no change) when a sibling holds the name or it is not valid.
    bool setTrackName(const std::string& name);
    void setUIItemDescription(const std::string& description);

    // Evaluates at the normalised time u and publishes the value as one float to the node.
    double evaluateAndPublishResultForTime(double u);

    const Ref<FloatNodeReceiver>& recordNode() const { return recordNode_; }
    // The seconds a recording of a duration in measures of a clock runs (0 without a tempo).
    static double recordSecondsForMeasures(double measures, int beatsPerMeasure, double bpm);
    void prepareToRecordNewWaveformForDuration(double seconds);
    void recordDataIfNeeded();
    void finishRecord();
    void finishRecordIfNeeded();
    bool recording() const override;
    // -1 without a recording; else the part of the duration that has passed.
    double recordTime() const override;
    // The clock (seconds) the recording is timed by; tests replace it (the default is the steady clock).
    void setClock(std::function<double()> now);
    // The last value the recording receiver handed on (recorded or not).
    double lastReceivedValue() const;

    // FloatReceiverDelegateProtocol
    bool floatReceiverIsPathSafe(FloatNodeReceiver* receiver, const std::string& path) override;
    void floatReceiverEnableFlagChanged(FloatNodeReceiver*) override {}
    void floatReceiverValueReceived(FloatNodeReceiver* receiver, double value) override;
    void nodeReceiverNodeNameChanged(KXNodeReceiver*, const Ref<OSCNode>&) override {}
    void nodeReceiverNodeDeleted(KXNodeReceiver*, const Ref<OSCNode>&) override {}

protected:
    LFOPluginWaveformDS() = default;

private:
    struct Point {
        double x = 0, y = 0;
        bool operator==(const Point&) const = default;
    };
    double normalizedRecordTime() const;
    // Under recordLock_.
    void recordDataLocked();
    void finishRecordLocked();
    void addRecordedNode(Point p);
    Point lastNodePoint() const;

    mutable std::mutex nodeLock_;
    WeakRef<OSCNode> node_;
    Ref<FloatNodeReceiver> recordNode_;

    mutable std::recursive_mutex recordLock_;
    std::function<double()> clock_;
    double startedAt_ = 0;
    bool recording_ = false;
    double recordDuration_ = 0;
    double lastReceivedValue_ = 0;
    Point current_, previous_, recentMax_, recentMin_;
};
