#pragma once
// A node in the middle of the graph: target of its input connections, sender of its output
// connections. The upkeep mode says what triggers a render step: its clock thread (0, 6), the
// sync connection's pushes (1, 2) or requests (4), any input's pushes (3), any output's
// requests (5); -1 nothing. Its own render steps do nothing; subclasses render.

#include "kits/audiokit/KXAudioClockThread.h"
#include "kits/audiokit/KXAudioConnection.h"
#include "kits/audiokit/KXAudioNode.h"
#include "kits/audiokit/KXAudioSnapshotList.h"

class KXAudioProcessingNode : public KXAudioNode,
                              public KXAudioConnectionSenderProtocol,
                              public KXAudioConnectionTargetProtocol,
                              public KXAudioClockThreadDelegate {
public:
    static Ref<KXAudioProcessingNode> make();

    bool addInputConnection(const Ref<KXAudioConnection>& c);
    Ref<KXAudioConnection> createInputConnection();
    bool addOutputConnection(const Ref<KXAudioConnection>& c);
    Ref<KXAudioConnection> createOutputConnection();
    void removeInputConnection(const Ref<KXAudioConnection>& c);
    void removeOutputConnection(const Ref<KXAudioConnection>& c);
    std::vector<Ref<KXAudioConnection>> inputConnections() const { return *inputs_.snapshot(); }
    std::vector<Ref<KXAudioConnection>> outputConnections() const { return *outputs_.snapshot(); }

    void audioConnectionChanged(KXAudioConnection*) override {}
    void audioConnectionWillBeDisconnected(KXAudioConnection* c) override;
    void audioConnectionReceivedAudioBuffer(KXAudioConnection* c, KXAudioBufferList* buffer) override;
    void audioConnectionIsReadyForMoreData(KXAudioConnection* c, KXAudioBufferList* buffer) override;
    void clockThreadDidAdvanceToTime(KXAudioClockThread* clock, double sampleTime) override;
    void doExternalClockThreadTask();

    void setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) override;
    void setBufferSize(uint32_t bytes) override;
    virtual void renderUpkeep() {}
    virtual void renderUpkeepForTime(double) {}
    Ref<KXAudioConnection> connectionSync() const { return sync_.load(); }
    void setConnectionSync(const Ref<KXAudioConnection>& c) { sync_.store(c); }
    int64_t upkeepMode() const { return mode_.load(); }
    void setUpkeepMode(int64_t mode);
    const Ref<KXAudioClockThread>& clockThread() const { return clock_; }

    void prepareToBeDeleted() override;

protected:
    KXAudioProcessingNode() = default;
    friend struct ::ObjectFactory;
    Ref<KXAudioBufferList> createOutputBufferList();
    Ref<KXAudioBufferList> createOutputBufferListForSampleTime(double t);
    Ref<KXAudioBufferList> outputBufferListForSampleTime(double t);
    void pushOutputBufferList(const Ref<KXAudioBufferList>& b);
    void updateBestInputConnectionSync();
    uint32_t renderFrames() const;

    KXAudioSnapshotList<KXAudioConnection> inputs_, outputs_;

private:
    void configureInput(const Ref<KXAudioConnection>& c);
    void configureOutput(const Ref<KXAudioConnection>& c);

    std::atomic<int64_t> mode_{-1};
    Ref<KXAudioClockThread> clock_;
    PublishedValue<Ref<KXAudioConnection>> sync_;
    Ref<KXAudioBufferList> reusable_;
};

// Renders by summing its enabled inputs and pushing the sum to every output.
class KXAudioMixerNode : public KXAudioProcessingNode {
public:
    static Ref<KXAudioMixerNode> make();
    void renderUpkeep() override;
    void renderUpkeepForTime(double t) override;

protected:
    KXAudioMixerNode() = default;
    friend struct ::ObjectFactory;
};
