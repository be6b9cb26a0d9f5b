/*
 * Makes a software device's nodes and moves audio between them in fixed blocks. Setters store a
 * value in an atomic and go through refreshDescription(), which stops the render thread, creates,
 * updates or drops the nodes, replaces the buffers and restarts the thread if it was running. Each
 * tick of renderAudio() drains the output node into one buffer and pushes that buffer on to the
 * loopback and input nodes. stateLock_ orders settings against start and stop, while propLock_
 * guards only the node references, which the tick merely tries to take.
 */
#include "kits/audiokit/KXSystemAudioVirtualDevice.h"

KXSystemAudioVirtualDevice::KXSystemAudioVirtualDevice(const std::string& uid, const std::string& name) {
    setNames(name, uid);
}

Ref<KXSystemAudioVirtualDevice> KXSystemAudioVirtualDevice::createWithUIDStringAndDeviceName(const std::string& uid,
                                                                                             const std::string& name) {
    auto d = makeObject<KXSystemAudioVirtualDevice>(uid, name);
    // The thread loop belongs to the device, so it gets only a weak reference back; a strong one
    // would form a cycle and keep both alive. The interval of 1.0 is a placeholder until
    // refreshDescription() sets the real one. No nodes exist until that first refresh.
    WeakRef<KXSystemAudioVirtualDevice> weak = d;
    d->renderThread_ =
        KXThreadLoop::initWithTimeInterval(1.0, weak, [](KXSystemAudioVirtualDevice& self) { self.renderAudio(); });
    return d;
}

Ref<KXSystemAudioVirtualDevice> KXSystemAudioVirtualDevice::create() {
    return createWithUIDStringAndDeviceName("", "");
}

AudioStreamBasicDescription KXSystemAudioVirtualDevice::defaultVirtualAudioStreamBasicDescriptionForChannelCount(
    int32_t channels, float rate) {
    // A negative channel count is raised to 0 before the cast, which would otherwise turn it into
    // a huge unsigned number.
    AudioStreamBasicDescription d = audio::floatDescription(rate, static_cast<uint32_t>(std::max(channels, 0)));
    // Assigned, not or-ed in: any other format flag set by the helper is cleared.
    d.mFormatFlags = kAudioFormatFlagIsFloat;
    return d;
}

// Seconds one block lasts: 1024 frames at 48000 Hz give about 0.0213 s.
double KXSystemAudioVirtualDevice::renderInterval() const {
    return static_cast<float>(bufferSampleSize_.load()) / sampleRate_.load();
}

void KXSystemAudioVirtualDevice::refreshDescription() {
    if (deleted()) return;
    // Held for the whole rebuild, so no start() or stop() from another thread can slip in between.
    // The mutex is recursive because stop() and start() below take it again.
    std::lock_guard state(stateLock_);
    // Read before stop(), which clears running_; the last line needs the old state.
    const bool wasRunning = isRunning();
    stop();  // the render thread has finished its tick when this returns
    const std::string name = deviceName();
    const int32_t frames = bufferSampleSize_.load();
    const int32_t nin = inputChannels_.load(), nout = outputChannels_.load();
    const float rate = sampleRate_.load();
    auto self = selfRef<KXSystemAudioVirtualDevice>();
    auto setup = [&](const Ref<KXAudioRegisteredNode>& node, int32_t channels) {
        // Bytes for one block at 4 bytes per float sample: 1024 frames of 2 channels give 8192.
        node->setBufferSize(static_cast<uint32_t>(frames * channels * 4));
        node->setAudioStreamBasicDescription(defaultVirtualAudioStreamBasicDescriptionForChannelCount(channels, rate));
        node->setUIDString(UIDString());
        node->setDelegate(self);
    };
    Ref<KXAudioInputNode> in, io, dropIn, dropIo;
    Ref<KXAudioOutputNode> out, dropOut;
    {
        std::lock_guard guard(propLock_);
        if (nin > 0 && !inputNode_)
            inputNode_ = KXAudioInputNode::initWithName(KXAudioInputNode::uniqueInputNameBasedOnString(name),
                                                        streamType_.load());
        // Unwanted nodes are only moved out under propLock_ and torn down after it is released, so
        // nothing their teardown calls runs with this lock held.
        if (nin <= 0) dropIn = std::move(inputNode_);
        if (nout > 0 && !outputNode_)
            outputNode_ = KXAudioOutputNode::initWithName(KXAudioOutputNode::uniqueOutputNameBasedOnString(name),
                                                          streamType_.load());
        // The loopback node exists exactly when the output node does; the code below uses io after
        // testing out alone.
        if (nout > 0 && !ioNode_)
            ioNode_ =
                KXAudioInputNode::initWithName(KXAudioInputNode::uniqueInputNameBasedOnString("Audio To: " + name), 2);
        if (nout <= 0) {
            dropOut = std::move(outputNode_);
            dropIo = std::move(ioNode_);
        }
        in = inputNode_;
        out = outputNode_;
        io = ioNode_;
    }
    for (auto& n : {dropIn, dropIo})
        if (n) n->prepareToBeDeleted();
    if (dropOut) dropOut->prepareToBeDeleted();
    if (in) {
        // This is a prefix test, so a node whose unique name extends the device name keeps it
        // across refreshes instead of being renamed each time.
        if (in->name().rfind(name, 0) != 0) in->setName(KXAudioInputNode::uniqueInputNameBasedOnString(name));
        setup(in, nin);
        // The tick reads both buffers without a lock. They may be replaced here only because the
        // render thread is stopped.
        inputBuffer_ = KXAudioBufferList::createWithFrameCapacity(static_cast<uint32_t>(frames),
                                                                  in->audioStreamBasicDescription());
    } else {
        inputBuffer_.reset();
    }
    if (out) {
        if (out->name().rfind(name, 0) != 0) out->setName(KXAudioOutputNode::uniqueOutputNameBasedOnString(name));
        setup(out, nout);
        setup(io, nout);
        if (io->name().rfind("Audio To: " + name, 0) != 0)
            io->setName(KXAudioInputNode::uniqueInputNameBasedOnString("Audio To: " + name));
        renderBuffer_ = KXAudioBufferList::createWithFrameCapacity(static_cast<uint32_t>(frames),
                                                                   out->audioStreamBasicDescription());
    } else {
        renderBuffer_.reset();
    }
    renderThread_->setInterval(renderInterval());
    if (wasRunning) start();
}

void KXSystemAudioVirtualDevice::renderAudio() {
    if (deleted() || !isRunning()) return;
    Ref<KXAudioInputNode> in, io;
    Ref<KXAudioOutputNode> out;
    {
        // Only the settings thread replaces these, with the device stopped; try, never wait.
        std::unique_lock guard(propLock_, std::try_to_lock);
        if (!guard.owns_lock()) return;
        in = inputNode_;
        out = outputNode_;
        io = ioNode_;
    }
    const int32_t nin = inputChannels_.load(), nout = outputChannels_.load();
    // With no output channels there is nothing to pull, so the input node is fed one block of
    // silence per tick.
    if (nout < 1) {
        if (nin > 0 && in && inputBuffer_) {
            inputBuffer_->eraseData();
            in->pushAudioBufferList(inputBuffer_);
        }
        return;
    }
    if (!renderBuffer_ || !out) return;
    const uint32_t b = static_cast<uint32_t>(bufferSampleSize_.load() * nout * 4);
    const uint32_t a = out->maxReadAmount();
    // At most one block waiting gives one pass; beyond that, one block is held back and only whole
    // blocks are taken. With b = 8192, a = 32768 gives (32768 - 8192) / 8192 = 3 passes, and a =
    // 12288 gives none on this tick.
    const uint32_t count = a <= b ? 1 : (a - b) / b;
    for (uint32_t i = 0; i < count; ++i) {
        // Cleared before each pass, so samples of the previous block cannot remain where the
        // output node writes nothing.
        renderBuffer_->eraseData();
        out->writeToAudioBufferList(renderBuffer_.get());
        if (io) io->pushAudioBufferList(renderBuffer_);
        // The block is passed on without channel mapping, hence the equal counts. With 2 outputs
        // and 1 input, the input node gets nothing from this loop.
        if (nin == nout && in) in->pushAudioBufferList(renderBuffer_);
    }
}

// Runs the device only while something is connected to its input or output node. Connections of
// the loopback node are not counted, so they alone do not keep it running.
void KXSystemAudioVirtualDevice::audioNodeChanged(KXAudioNode*) {
    if (deleted()) return;
    size_t count = 0;
    if (auto in = inputNode()) count += in->connectionCount();
    if (auto out = outputNode()) count += out->connectionCount();
    if (count == 0)
        stop();
    else if (!isRunning())
        start();
}

void KXSystemAudioVirtualDevice::start() {
    if (deleted()) return;
    std::lock_guard state(stateLock_);
    // Set before the thread starts, because a tick that finds it false returns without rendering.
    // An externally clocked device is marked running too, so direct renderAudio() calls work
    // without a thread.
    running_.store(true);
    if (!external_.load()) renderThread_->start();
}

void KXSystemAudioVirtualDevice::stop() {
    if (deleted()) return;
    std::lock_guard state(stateLock_);
    running_.store(false);
    // Waits for a tick in progress while holding stateLock_. A tick that took that lock would
    // therefore deadlock here.
    renderThread_->stopAndWaitUntilDone();
}

template <class T, class V>
void KXSystemAudioVirtualDevice::setAndRefresh(std::atomic<T>& field, V value) {
    // Compared after conversion to the field's type, so a double rate that rounds to the stored
    // float causes no rebuild. The store comes before the refresh, which reads the fields afresh.
    if (field.load() == static_cast<T>(value)) return;
    field.store(static_cast<T>(value));
    refreshDescription();
}

void KXSystemAudioVirtualDevice::setDeviceSampleRate(double rate) {
    // Zero is refused because renderInterval() divides by the rate.
    if (rate == 0) return;
    setAndRefresh(sampleRate_, static_cast<float>(rate));
}
void KXSystemAudioVirtualDevice::setBufferSampleSize(int32_t frames) { setAndRefresh(bufferSampleSize_, frames); }
void KXSystemAudioVirtualDevice::setInputChannelCount(int32_t n) { setAndRefresh(inputChannels_, n); }
void KXSystemAudioVirtualDevice::setOutputChannelCount(int32_t n) { setAndRefresh(outputChannels_, n); }
void KXSystemAudioVirtualDevice::setStreamType(int64_t type) { setAndRefresh(streamType_, type); }

void KXSystemAudioVirtualDevice::setDeviceName(const std::string& name) {
    std::string n = name.empty() ? "No Device" : name;
    // An unchanged name is skipped only once a node exists; before that, the call still goes on to
    // create the nodes.
    if (n == deviceName() && (inputNode() || outputNode())) return;
    setNames(n, UIDString());
    refreshDescription();
}

void KXSystemAudioVirtualDevice::prepareToBeDeleted() {
    if (deleted()) return;
    // Has to precede the base call, since stop() does nothing on a deleted device. For the same
    // reason the last line addresses the thread directly, catching a start() that came in between.
    stop();
    KXSystemAudioDevice::prepareToBeDeleted();
    renderThread_->stopAndWaitUntilDone();
}
