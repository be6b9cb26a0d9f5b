/*
 * Joins input connections to output connections and decides when a render step runs. Connections
 * are configured to the node's format and buffer size as they are added, and later changes of
 * either are passed on to them. Callbacks from connections and the clock check the upkeep mode and
 * then call renderUpkeep or renderUpkeepForTime, which the mixer overrides to fill a buffer list
 * from its inputs and push it to its outputs. Render steps walk snapshots of the connection lists,
 * so connections can come and go meanwhile.
 */
#include "kits/audiokit/KXAudioProcessingNode.h"

#include <algorithm>

Ref<KXAudioProcessingNode> KXAudioProcessingNode::make() { return makeObject<KXAudioProcessingNode>(); }
Ref<KXAudioMixerNode> KXAudioMixerNode::make() { return makeObject<KXAudioMixerNode>(); }

// The node sits at the output end of an input connection, so its own format and size go on the
// connection's output side; configureOutput mirrors this on the input side and adds a preroll of
// one buffer.
void KXAudioProcessingNode::configureInput(const Ref<KXAudioConnection>& c) {
    c->setConvertFormatIfNeeded(true);
    c->setOutputBufferSize(bufferSize());
    c->setUseInputTimeStamps(true);
    c->setOutputAudioStreamBasicDescription(audioStreamBasicDescription());
    c->setTarget(std::static_pointer_cast<KXAudioConnectionTargetProtocol>(selfRef<KXAudioProcessingNode>()));
}

void KXAudioProcessingNode::configureOutput(const Ref<KXAudioConnection>& c) {
    c->setConvertFormatIfNeeded(true);
    c->setUseInputTimeStamps(true);
    c->setInputBufferSize(bufferSize());
    c->setPrerollAmount(bufferSize());
    c->setInputAudioStreamBasicDescription(audioStreamBasicDescription());
    c->setSender(std::static_pointer_cast<KXAudioConnectionSenderProtocol>(selfRef<KXAudioProcessingNode>()));
}

bool KXAudioProcessingNode::addInputConnection(const Ref<KXAudioConnection>& c) {
    if (!c || inputs_.contains(c)) return false;
    // Configured before it is listed, so a render step walking inputs_ does not meet a connection
    // that still lacks the node's format and size.
    configureInput(c);
    inputs_.add(c);
    // A new input may suit the node better than the current sync connection, so the choice is made
    // again.
    updateBestInputConnectionSync();
    tellDelegate();
    return true;
}

Ref<KXAudioConnection> KXAudioProcessingNode::createInputConnection() {
    auto c = KXAudioConnection::createConnection();
    addInputConnection(c);
    return c;
}

bool KXAudioProcessingNode::addOutputConnection(const Ref<KXAudioConnection>& c) {
    if (!c || outputs_.contains(c)) return false;
    configureOutput(c);
    outputs_.add(c);
    tellDelegate();
    return true;
}

Ref<KXAudioConnection> KXAudioProcessingNode::createOutputConnection() {
    auto c = KXAudioConnection::createConnection();
    addOutputConnection(c);
    return c;
}

void KXAudioProcessingNode::removeInputConnection(const Ref<KXAudioConnection>& c) {
    if (!c) return;
    inputs_.remove(c);
    c->setTarget(nullptr);
}

void KXAudioProcessingNode::removeOutputConnection(const Ref<KXAudioConnection>& c) {
    if (!c) return;
    outputs_.remove(c);
    c->setSender(nullptr);
}

// The caller does not say which side the connection was on, so both lists are tried; removing from
// a list that lacks it changes nothing.
void KXAudioProcessingNode::audioConnectionWillBeDisconnected(KXAudioConnection* connection) {
    if (objectDeleted()) return;
    inputs_.remove(connection);
    outputs_.remove(connection);
    tellDelegate();
}

// Modes 1 and 2 act alike here: of several inputs, just the sync connection triggers a render,
// which gives one step per round of pushes. Mode 3 renders on any push. Mode 6 does not render
// here but updates the clock; its rendering happens in clockThreadDidAdvanceToTime.
void KXAudioProcessingNode::audioConnectionReceivedAudioBuffer(KXAudioConnection* c, KXAudioBufferList*) {
    const int64_t mode = mode_.load();
    const auto sync = sync_.load();
    if ((mode == 1 || mode == 2) && sync.get() == c)
        renderUpkeep();
    else if (mode == 3)
        renderUpkeep();
    else if (mode == 6)
        doExternalClockThreadTask();
}

void KXAudioProcessingNode::audioConnectionIsReadyForMoreData(KXAudioConnection* c, KXAudioBufferList*) {
    const int64_t mode = mode_.load();
    const auto sync = sync_.load();
    // updateBestInputConnectionSync picks from the inputs alone, so for mode 4 an output has to be
    // made the sync connection through setConnectionSync.
    if (mode == 4 && sync.get() == c)
        renderUpkeep();
    else if (mode == 5)
        renderUpkeep();
    else if (mode == 6)
        doExternalClockThreadTask();
}

void KXAudioProcessingNode::clockThreadDidAdvanceToTime(KXAudioClockThread*, double t) {
    const int64_t mode = mode_.load();
    if (mode == 0 || mode == 6) renderUpkeepForTime(t);
}

void KXAudioProcessingNode::doExternalClockThreadTask() {
    if (clock_) clock_->update();
}

void KXAudioProcessingNode::setAudioStreamBasicDescription(const AudioStreamBasicDescription& d) {
    KXAudioNode::setAudioStreamBasicDescription(d);
    for (const auto snap = inputs_.snapshot(); auto& c : *snap) c->setOutputAudioStreamBasicDescription(d);
    for (const auto snap = outputs_.snapshot(); auto& c : *snap) c->setInputAudioStreamBasicDescription(d);
}

void KXAudioProcessingNode::setBufferSize(uint32_t bytes) {
    KXAudioNode::setBufferSize(bytes);
    for (const auto snap = inputs_.snapshot(); auto& c : *snap) c->setOutputBufferSize(bytes);
    for (const auto snap = outputs_.snapshot(); auto& c : *snap) c->setInputBufferSize(bytes);
}

void KXAudioProcessingNode::setUpkeepMode(int64_t mode) {
    // exchange returns the previous mode, so setting the same mode again leaves the clock and the
    // reusable buffer list untouched.
    if (mode_.exchange(mode) == mode) return;
    reusable_.reset();
    if (mode == 0 || mode == 6) {
        if (!clock_) {
            clock_ = KXAudioClockThread::make();
            // The clock holds the node weakly through this relay, so the two do not keep each other alive.
            struct Relay : KXAudioClockThreadDelegate {
                WeakRef<KXAudioProcessingNode> node;
                void clockThreadDidAdvanceToTime(KXAudioClockThread* c, double t) override {
                    if (auto n = node.lock()) n->clockThreadDidAdvanceToTime(c, t);
                }
            };
            auto relay = std::make_shared<Relay>();
            relay->node = selfRef<KXAudioProcessingNode>();
            clock_->setDelegate(relay);
            AudioStreamBasicDescription d = audioStreamBasicDescription();
            clock_->setSampleRate(d.mSampleRate);
            // The clock counts in frames, the buffer size in bytes: 4096 bytes at 8 bytes per
            // frame make 512 samples per update. A format without a frame size gives 0 instead of
            // a division by zero.
            clock_->setSamplesPerUpdate(d.mBytesPerFrame ? bufferSize() / d.mBytesPerFrame : 0);
        }
        if (mode == 0)
            clock_->stop();
        else
            clock_->start();
    } else if (clock_) {
        clock_->stop();
    }
}

// An input that matches both sample rate and buffer size wins at once; otherwise the last one
// matching either is taken. For a node at 48000 Hz and 4096 bytes, inputs of 44100/4096 and
// 48000/1024 give the second, until a 48000/4096 input is added. With no match at all the sync
// connection stays as it was.
void KXAudioProcessingNode::updateBestInputConnectionSync() {
    Ref<KXAudioConnection> best, candidate;
    const double rate = audioStreamBasicDescription().mSampleRate;
    const uint32_t size = bufferSize();
    for (const auto snap = inputs_.snapshot(); auto& c : *snap) {
        const bool rateMatch = c->inputAudioStreamBasicDescription().mSampleRate == rate;
        const bool sizeMatch = c->inputBufferSize() == size;
        if (rateMatch && sizeMatch) {
            best = c;
            break;
        }
        if (rateMatch || sizeMatch) candidate = c;
    }
    if (best)
        setConnectionSync(best);
    else if (candidate)
        setConnectionSync(candidate);
}

// In mode 3 a step renders no more than every enabled input can supply. With a 4096-byte buffer,
// inputs offering 4096 and 2048 bytes and 8 bytes per frame, the result is 256 frames. An enabled
// input with nothing to offer makes it 0, and the mixer then skips the step.
uint32_t KXAudioProcessingNode::renderFrames() const {
    const AudioStreamBasicDescription d = audioStreamBasicDescription();
    uint32_t size = bufferSize();
    if (mode_.load() == 3)
        for (const auto snap = inputs_.snapshot(); auto& c : *snap)
            if (c->enabled()) size = std::min(size, c->maxReadAmount());
    return d.mBytesPerFrame ? size / d.mBytesPerFrame : 0;
}

Ref<KXAudioBufferList> KXAudioProcessingNode::createOutputBufferListForSampleTime(double t) {
    const uint32_t frames = renderFrames();
    if (!frames) return nullptr;
    auto b = KXAudioBufferList::createWithFrameCapacity(frames, audioStreamBasicDescription(), audioChannelLayout());
    // A negative time means no time stamp; createOutputBufferList passes -1 for this.
    if (t >= 0) b->setHostSampleTimeStamp(t);
    return b;
}

Ref<KXAudioBufferList> KXAudioProcessingNode::createOutputBufferList() {
    return createOutputBufferListForSampleTime(-1);
}

Ref<KXAudioBufferList> KXAudioProcessingNode::outputBufferListForSampleTime(double t) {
    const uint32_t frames = renderFrames();
    if (!frames) return nullptr;
    // While the frame count stays the same, the same list is erased and handed out again, which
    // saves an allocation per step. Its audio therefore lasts only until the next call.
    if (reusable_ && reusable_->numberOfSamplesPerChannel() == frames) {
        reusable_->eraseData();
        if (t >= 0) reusable_->setHostSampleTimeStamp(t);
        return reusable_;
    }
    reusable_ = createOutputBufferListForSampleTime(t);
    return reusable_;
}

void KXAudioProcessingNode::pushOutputBufferList(const Ref<KXAudioBufferList>& b) {
    if (!b) return;
    // Every output is handed the same list, not a copy of its own.
    for (const auto snap = outputs_.snapshot(); auto& c : *snap) c->pushNewBufferToTarget(b);
}

void KXAudioProcessingNode::prepareToBeDeleted() {
    if (objectDeleted()) return;
    KXAudioNode::prepareToBeDeleted();
    setConnectionSync(nullptr);
    if (clock_) clock_->prepareToBeDeleted();
    // takeAll empties the list before the connections are told, so a connection that calls back
    // finds itself already gone from it. The returned list keeps them alive during the loop.
    for (auto& c : inputs_.takeAll()) c->targetWasDeleted();
    for (auto& c : outputs_.takeAll()) c->senderWasDeleted();
}

// Makes a new list for each step, unlike renderUpkeepForTime, which reuses one. Disabled inputs
// are skipped, and the list is pushed even if no input wrote to it.
void KXAudioMixerNode::renderUpkeep() {
    auto b = createOutputBufferList();
    if (!b) return;
    for (const auto snap = inputs_.snapshot(); auto& c : *snap)
        if (c->enabled()) c->writeToAudioBufferList(b.get());
    pushOutputBufferList(b);
}

void KXAudioMixerNode::renderUpkeepForTime(double t) {
    auto b = outputBufferListForSampleTime(t);
    if (!b) return;
    for (const auto snap = inputs_.snapshot(); auto& c : *snap)
        if (c->enabled()) c->writeToAudioBufferList(b.get());
    pushOutputBufferList(b);
}
