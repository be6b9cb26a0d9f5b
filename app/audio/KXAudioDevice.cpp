/*
 * Delivers captured audio to delegates and gathers playback audio from them, once per cycle of the
 * backend's I/O procedure. Adding a delegate starts the device, and removing the last one from the
 * three lists stops it. In a cycle, ioCycle() copies the input into pooled buffers for the push
 * methods, then clears the output and has the pull method pass it to the output delegates. start()
 * and stop() run under runLock_, while the I/O thread relies on isRunning_ and on state that
 * start() prepares before it asks the backend to run. The name and descriptions sit behind
 * propLock_.
 */
#include "app/audio/KXAudioDevice.h"

#include <cstring>

#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"

namespace {
// Both pools also reserve this capacity in start(), so adding a buffer to one during a cycle never
// reallocates the vector.
constexpr size_t kPoolLimit = 256;  // buffers a device keeps for reuse
}

Ref<KXAudioDevice> KXAudioDevice::make() { return makeObject<KXAudioDevice>(); }

void KXAudioDevice::prepareToBeDeleted() {
    // The exchange lets only the first caller through. From here on the add methods turn new
    // delegates away.
    if (deleted_.exchange(true)) return;
    // Copy and empty under the lists' own locks, tell the members afterwards: a member may be
    // taking its own lock and removing itself at the same time.
    auto inputs = inputDelegates_.takeAll();
    auto raws = rawInputDelegates_.takeAll();
    auto outputs = outputDelegates_.takeAll();
    for (auto& d : inputs) d->audioDeviceWasRemoved(*this);
    for (auto& d : raws) d->audioDeviceWasRemoved(*this);
    for (auto& d : outputs) d->audioDeviceWasRemoved(*this);
    // Virtual, so a hardware device stops its I/O procedure here. A cycle still in flight finds
    // the lists empty unless it took its snapshot earlier.
    stop();
    Object::prepareToBeDeleted();
}

// The base device has no I/O of its own: start and stop only log and leave isRunning_ as it was.
void KXAudioDevice::start() { KXLog("%s ERR- EMPTY METHOD", "-[KXAudioDevice start]"); }
void KXAudioDevice::stop() { KXLog("%s ERR- EMPTY METHOD", "-[KXAudioDevice stop]"); }

void KXAudioDevice::pushAudioBufferToInputDelegates(const Ref<KXAudioBuffer>& buffer) {
    if (!buffer) {
        rtlog::post("\t\terr: buffer was nil -[KXAudioDevice pushAudioBufferToInputDelegates:]");
        return;
    }
    // The snapshot is held for the whole loop, so a delegate removed meanwhile stays alive until
    // the loop ends.
    const auto list = inputDelegates_.snapshot();
    for (const auto& d : *list) d->audioDeviceDidReceiveAudioBuffer(*this, buffer);
}

void KXAudioDevice::pushSampleBufferToRawInputDelegates(const Ref<KXAudioBufferABL>& buffer) {
    if (!buffer) {
        rtlog::post("\t\terr: buffer was nil -[KXAudioDevice pushCMSampleBufferRefToInputDelegates:]");
        return;
    }
    const auto list = rawInputDelegates_.snapshot();
    for (const auto& d : *list) d->audioDeviceDidReceiveSampleBuffer(*this, buffer);
}

void KXAudioDevice::pullAudioBufferFromOutputDelegates(const Ref<KXAudioBufferABL>& buffer) {
    if (!buffer) {
        rtlog::post("\t\terr: buffer was nil -[KXAudioDevice pullAudioBufferFromOutputDelegates:]");
        return;
    }
    // Delegates are called in the order they were added, all with the same buffer, so each one
    // finds what the earlier ones have put into it.
    const auto list = outputDelegates_.snapshot();
    for (const auto& d : *list) d->audioDeviceWillOutputAudioBuffer(*this, buffer);
}

void KXAudioDevice::addInputDelegate(const std::shared_ptr<KXAudioInputDeviceDelegate>& d) {
    if (!d || deleted()) return;
    inputDelegates_.add(d);
    // Called even when the delegate was already in the list; a hardware device that is running
    // returns from start() at once.
    start();
}
void KXAudioDevice::addRawInputDelegate(const std::shared_ptr<KXAudioRawInputDeviceDelegate>& d) {
    if (!d || deleted()) return;
    rawInputDelegates_.add(d);
    start();
}
void KXAudioDevice::addOutputDelegate(const std::shared_ptr<KXAudioOutputDeviceDelegate>& d) {
    if (!d || deleted()) return;
    outputDelegates_.add(d);
    start();
}

// Runs after every removal, including one that found nothing to remove. All three lists must be
// empty: a device with one output delegate left keeps running.
void KXAudioDevice::stopIfUnused() {
    if (inputDelegates_.empty() && rawInputDelegates_.empty() && outputDelegates_.empty()) stop();
}
void KXAudioDevice::removeInputDelegate(const KXAudioInputDeviceDelegate* d) {
    inputDelegates_.remove(d);
    stopIfUnused();
}
void KXAudioDevice::removeRawInputDelegate(const KXAudioRawInputDeviceDelegate* d) {
    rawInputDelegates_.remove(d);
    stopIfUnused();
}
void KXAudioDevice::removeOutputDelegate(const KXAudioOutputDeviceDelegate* d) {
    outputDelegates_.remove(d);
    stopIfUnused();
}
// An object registered in two lists counts twice.
size_t KXAudioDevice::delegateCount() const {
    return inputDelegates_.count() + rawInputDelegates_.count() + outputDelegates_.count();
}

std::string KXAudioDevice::deviceName() const {
    std::lock_guard guard(propLock_);
    return deviceName_;
}
void KXAudioDevice::setDeviceName(const std::string& name) {
    std::lock_guard guard(propLock_);
    deviceName_ = name;
}
AudioStreamBasicDescription KXAudioDevice::inputDescription() const {
    std::lock_guard guard(propLock_);
    return inputDescription_;
}
AudioStreamBasicDescription KXAudioDevice::outputDescription() const {
    std::lock_guard guard(propLock_);
    return outputDescription_;
}
void KXAudioDevice::setInputDescription(const AudioStreamBasicDescription& d) {
    std::lock_guard guard(propLock_);
    inputDescription_ = d;
}
void KXAudioDevice::setOutputDescription(const AudioStreamBasicDescription& d) {
    std::lock_guard guard(propLock_);
    outputDescription_ = d;
}

// ---- KXAudioHardwareDevice

Ref<KXAudioHardwareDevice> KXAudioHardwareDevice::createWithAudioDeviceID(uint32_t deviceID,
                                                                          const Ref<AudioDeviceBackend>& backend) {
    auto device = makeObject<KXAudioHardwareDevice>();
    device->deviceID_ = deviceID;
    // Held weakly, so the device does not keep the backend alive; each use locks it and copes with
    // its being gone.
    device->backend_ = backend;
    // Set once, before the device is shared: read without a lock.
    if (auto info = backend && deviceID ? backend->deviceInfo(deviceID) : std::nullopt) device->uid_ = info->uid;
    device->refreshDescription();
    return device;
}

void KXAudioHardwareDevice::prepareToBeDeleted() {
    if (deleted()) return;
    KXAudioDevice::prepareToBeDeleted();
}

// Not under runLock_: stop() holds it while it waits for a cycle whose delegates may ask.
std::string KXAudioHardwareDevice::UIDString() const { return uid_; }

void KXAudioHardwareDevice::refreshDescription() {
    // start() copies the descriptions for the I/O thread, so a running device has to be stopped
    // and started again before its cycles see new ones.
    const bool wasRunning = isRunning();
    if (wasRunning) stop();
    auto backend = backend_.lock();
    if (deviceID_ == 0 || !backend) return;
    auto info = backend->deviceInfo(deviceID_);
    if (!info) {
        KXLog("\t\terror getting device name");
        setDeviceName("Untitled Audio Hardware");
        return;
    }
    setDeviceName(info->name);
    KXLog("Audio Device: %s", info->name.c_str());
    inputChannelCount_ = info->inputChannels;
    outputChannelCount_ = info->outputChannels;
    sampleRate_ = info->sampleRate;
    // Bytes per cycle, at 4 bytes a sample: 512 frames of 2 channels give 512 × 2 × 4 = 4096. A
    // direction without channels gets 0, and below that also a latency of 0 and a blank
    // description.
    inputBufferSize_ = info->bufferFrameSize * info->inputChannels * 4;
    outputBufferSize_ = info->bufferFrameSize * info->outputChannels * 4;
    inputLatency_ = info->inputChannels ? info->bufferFrameSize : 0;
    outputLatency_ = info->outputChannels ? info->bufferFrameSize : 0;
    setInputDescription(info->inputChannels ? audio::floatDescription(info->sampleRate, info->inputChannels)
                                            : AudioStreamBasicDescription{});
    setOutputDescription(info->outputChannels ? audio::floatDescription(info->sampleRate, info->outputChannels)
                                              : AudioStreamBasicDescription{});
    if (wasRunning) start();
}

void KXAudioHardwareDevice::start() {
    std::lock_guard guard(runLock_);
    if (isRunning() || deleted()) return;
    auto backend = backend_.lock();
    if (!backend) return;
    // Private copies, so that the I/O thread can read them without taking propLock_.
    ioInputDescription_ = inputDescription();
    ioOutputDescription_ = outputDescription();
    inputPool_.clear();
    rawPool_.clear();
    inputPool_.reserve(kPoolLimit);
    rawPool_.reserve(kPoolLimit);
    // One wrapper serves every cycle of this run, which spares the I/O thread an allocation;
    // ioCycle() only points it at the current output list.
    outputWrapper_ = makeObject<KXAudioBufferABL>();
    outputWrapper_->setDescription(ioOutputDescription_);
    WeakRef<KXAudioHardwareDevice> weak = selfRef<KXAudioHardwareDevice>();
    KXAudioHardwareDevice* raw = this;
    // Set before startIO() because ioCycle() turns away any cycle that arrives while the flag is
    // false, and the first may come before startIO() returns. An ID of 0 means failure and takes
    // the flag back.
    isRunning_ = true;
    lastReadPosition_ = 0;
    ioProcID_ = backend->startIO(deviceID_, [weak, raw](const AudioBufferList* in, const AudioTimeStamp&,
                                                        AudioBufferList* out, const AudioTimeStamp&) {
        (void)weak;  // the device stops its procedure before it goes away
        raw->ioCycle(in, out);
    });
    if (ioProcID_ == 0) {
        isRunning_ = false;
        KXLog("error: %d at AudioDeviceStart()", -1);
    }
}

void KXAudioHardwareDevice::stop() {
    std::lock_guard guard(runLock_);
    if (!isRunning()) return;
    // Cleared before stopIO(), so a cycle that begins from now on returns without touching the
    // delegates.
    isRunning_ = false;
    if (auto backend = backend_.lock())
        if (!backend->stopIO(deviceID_, ioProcID_)) KXLog("error: %d at AudioDeviceStop()", -1);
    ioProcID_ = 0;
}

Ref<KXAudioBufferABL> KXAudioHardwareDevice::recycledCopy(std::vector<Ref<KXAudioBufferABL>>& pool,
                                                          const AudioBufferList& input,
                                                          const AudioStreamBasicDescription& d) {
    Ref<KXAudioBufferABL> buffer;
    // A count of 1 means that only the pool still refers to the buffer, so no delegate can be
    // reading it while it is refilled.
    for (auto& b : pool)
        if (b.use_count() == 1) {
            buffer = b;
            break;
        }
    if (!buffer) {
        // Only while the delegates still hold every pooled buffer (a queue filling up).
        buffer = KXAudioBufferABL::createWithFrameCount(1, d);
        if (!buffer) return nullptr;
        // Once the pool is full, the extra buffer is still handed out but not kept, and goes away
        // with its last holder.
        if (pool.size() < kPoolLimit) pool.push_back(buffer);
    }
    buffer->copyABL(input);
    buffer->setDescription(d);
    return buffer;
}

void KXAudioHardwareDevice::ioCycle(const AudioBufferList* input, AudioBufferList* output) {
    if (!isRunning()) {
        rtlog::post("audioHardwareIOProc should not be running!");
        return;
    }
    if (input && !input->mBuffers.empty()) {
        // Input of another sample width is not delivered, but the read position below still
        // advances.
        if (ioInputDescription_.mBitsPerChannel != 32) {
            rtlog::post("ERR: non-comforming ABL (%d), bailing, audioHardwareIOProc",
                        ioInputDescription_.mBitsPerChannel);
        } else {
            // The copy is made only when somebody listens. Delegates may keep it after the cycle,
            // which they could not do with the backend's own list.
            if (!inputDelegates_.empty())
                if (auto copy = recycledCopy(inputPool_, *input, ioInputDescription_))
                    pushAudioBufferToInputDelegates(copy);
            if (!rawInputDelegates_.empty()) {
                // Packed interleaved float over this cycle's own frame count.
                if (auto copy = recycledCopy(rawPool_, *input, ioInputDescription_)) {
                    // The channel count comes from the copy, which may have joined several
                    // buffers: two mono buffers become 2 channels and 8 bytes per frame.
                    // recycledCopy() sets the description anew on each reuse, so this change does
                    // not carry over.
                    AudioStreamBasicDescription d = ioInputDescription_;
                    d.mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
                    d.mChannelsPerFrame = copy->numberOfChannels();
                    d.mBytesPerFrame = d.mBytesPerPacket = 4 * d.mChannelsPerFrame;
                    copy->setDescription(d);
                    pushSampleBufferToRawInputDelegates(copy);
                }
            }
        }
        // Counts frames from the first buffer: 4096 bytes of 2 channels add 4096 / (4 × 2) = 512.
        // The test for 0 channels avoids a division by zero.
        lastReadPosition_ += input->mBuffers[0].mNumberChannels
                                 ? input->mBuffers[0].mDataByteSize / (4 * input->mBuffers[0].mNumberChannels)
                                 : 0;
    }
    if (output && !output->mBuffers.empty()) {
        AudioBuffer& first = output->mBuffers[0];
        // Cleared before the delegates run, because they add to what is there and whatever the
        // memory held before would be mixed in.
        if (first.mData) std::memset(first.mData, 0, first.mDataByteSize);
        if (!outputDelegates_.empty() && outputWrapper_) {
            outputWrapper_->wrapAudioBufferList(output);
            pullAudioBufferFromOutputDelegates(outputWrapper_);
            // The list belongs to the backend and is good for this cycle only, so the wrapper must
            // not go on pointing at it.
            outputWrapper_->wrapAudioBufferList(nullptr);
        }
    }
}
