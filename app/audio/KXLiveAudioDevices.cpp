/*
 * Turns buffers pushed by live inputs into float blocks for the devices' delegates. The capture
 * device does this on the delivering thread: receivedSampleBuffer converts where needed and pushes
 * the block before it returns. The NDI device splits the work: receivedAudioBufferList writes to
 * the converter's ring, and clockAdvanced, driven by the clock, reads fixed blocks from it and
 * pushes them. Both take their settings from the audio that arrives, and both make a packed copy
 * for raw delegates when there are some.
 */
#include "app/audio/KXLiveAudioDevices.h"

#include "kits/audiokit/KXAudioClockThread.h"
#include "platform/audio/RealtimeLog.h"
#include "platform/foundation/Log.h"

AudioStreamBasicDescription liveaudio::deviceDescription(double rate, uint32_t channels) {
    AudioStreamBasicDescription d;
    d.mFormatID = kAudioFormatLinearPCM;
    d.mFormatFlags = kAudioFormatFlagIsFloat;
    d.mBitsPerChannel = 32;
    // Interleaved samples of 4 bytes make a stereo frame 8 bytes, and with one frame per packet
    // the packet is as large.
    d.mBytesPerFrame = d.mBytesPerPacket = 4 * channels;
    d.mFramesPerPacket = 1;
    d.mChannelsPerFrame = channels;
    d.mSampleRate = rate;
    return d;
}

namespace {
// Leaves out the two packet fields, which for linear PCM follow from the frame size at one frame
// per packet.
bool sameFormat(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b) {
    return a.mSampleRate == b.mSampleRate && a.mChannelsPerFrame == b.mChannelsPerFrame &&
           a.mBitsPerChannel == b.mBitsPerChannel && a.mFormatFlags == b.mFormatFlags &&
           a.mBytesPerFrame == b.mBytesPerFrame && a.mFormatID == b.mFormatID;
}

// Limits what may reach the converter's set-up; a NaN rate is refused too, as it fails both
// comparisons.
bool usable(const AudioStreamBasicDescription& d) {
    return d.mSampleRate > 0 && d.mSampleRate < 1e7 && d.mChannelsPerFrame > 0 && d.mChannelsPerFrame <= 64 &&
           d.mBitsPerChannel > 0;
}

// The raw form of a block: packed interleaved float of its own frame count.
Ref<KXAudioBufferABL> packedCopy(const Ref<KXAudioBufferABL>& block) {
    AudioStreamBasicDescription d = liveaudio::deviceDescription(block->sampleRate(), block->numberOfChannels());
    d.mFormatFlags |= kAudioFormatFlagIsPacked;
    return KXAudioBufferABL::createWithAudioBufferList(block->abl(), d);
}
}  // namespace

// ---- capture

Ref<KXAVFAudioDevice> KXAVFAudioDevice::createWithName(const std::string& name, const std::string& uniqueID,
                                                       const std::shared_ptr<KXLiveAudioSource>& captureInput) {
    if (name.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXAVFAudioDevice initWithName:uniqueID:andAudioSettings:andCaptureDevice:]");
        return nullptr;
    }
    auto d = makeObject<KXAVFAudioDevice>();
    d->setDeviceName(name);
    d->captureInput_ = captureInput;
    d->uid_ = uniqueID;
    // Until the first buffer: 48 kHz stereo float.
    d->setInputDescription(liveaudio::deviceDescription(48000, 2));
    // A count above zero lets KXAudioManager::add list the device as an input before any audio has
    // come.
    d->inputChannelCount_ = 2;
    d->sampleRate_ = 48000;
    // In bytes: 512 frames of 8 bytes.
    d->inputBufferSize_ = 4096;
    return d;
}

void KXAVFAudioDevice::prepareToBeDeleted() {
    if (deleted()) return;
    KXAudioDevice::prepareToBeDeleted();
    // Waits for a conversion or reconfiguration in progress before the converter is torn down.
    std::lock_guard guard(lock_);
    converter_->prepareToBeDeleted();
}

void KXAVFAudioDevice::start() {
    if (deleted() || !captureInput_ || isRunning() || captureInput_->isRunning()) return;
    captureInput_->start();
    setIsRunning(true);
}

// The capture input itself keeps running, as KXLiveAudioSource has no way to stop it.
void KXAVFAudioDevice::stop() { setIsRunning(false); }

std::string KXAVFAudioDevice::UIDString() const { return deleted() ? std::string() : uid_; }

// Keeps the rate and channel count and changes the sample form alone. For 512 frames of 16-bit
// stereo the input buffer is 512 × 4 = 2048 bytes and the output buffer 512 × 8 = 4096. Takes no
// lock itself: receivedSampleBuffer calls it with lock_ held, and that mutex is not recursive.
void KXAVFAudioDevice::updateAudioConverterWithASBD(const AudioStreamBasicDescription& format, uint32_t frames) {
    if (deleted()) return;
    frames = frames ? frames : 512;
    const AudioStreamBasicDescription device =
        liveaudio::deviceDescription(format.mSampleRate, format.mChannelsPerFrame);
    setInputDescription(device);
    inputChannelCount_ = device.mChannelsPerFrame;
    sampleRate_ = device.mSampleRate;
    converter_->setInputBufferSize(frames * format.mBytesPerFrame);
    converter_->setOutputBufferSize(frames * device.mBytesPerFrame);
    converter_->setVolume(1.0);
    converter_->setInputStreamDescription(format);
    converter_->setOutputStreamDescription(device);
    configured_ = format;
}

void KXAVFAudioDevice::receivedSampleBuffer(const AudioBufferList* list, const AudioStreamBasicDescription& format,
                                            uint32_t frames) {
    if (deleted() || !list || list->mBuffers.empty() || frames == 0) return;
    // Every change of the capture format reconfigures the converter (and the device).
    if (usable(format) && (!settingsLoaded_ || !sameFormat(format, configured_))) {
        std::lock_guard guard(lock_);
        updateAudioConverterWithASBD(format, frames);
        settingsLoaded_ = true;
    }
    Ref<KXAudioBufferABL> block;
    // The flags must equal the float flag exactly for the list to bypass the converter. Float
    // audio that also carries the packed flag does not match and is converted.
    if (format.mFormatFlags == kAudioFormatFlagIsFloat && format.mBitsPerChannel == 32) {
        block = KXAudioBufferABL::createWithAudioBufferList(list, inputDescription());
    } else if (settingsLoaded_ && inputChannelCount() > 0) {
        // The delivering thread does not wait here: if the lock is taken, block stays null and
        // this buffer is dropped.
        std::unique_lock guard(lock_, std::try_to_lock);
        if (guard.owns_lock()) {
            converter_->writeAudioBufferListToRingBuffer(list);
            block = KXAudioBufferABL::createWithFrameCount(frames, converter_->outputStreamDescription());
            if (block) converter_->writeOutputToAudioBuffer(block);
        }
    } else {
        // Also reached while no usable format has come yet, not just for a count of zero.
        rtlog::post("\t\terr: input channel count was %d", inputChannelCount());
    }
    if (!block) return;
    pushAudioBufferToInputDelegates(block);
    if (!rawInputDelegates_.empty())
        if (auto raw = packedCopy(block)) pushSampleBufferToRawInputDelegates(raw);
}

// ---- NDI

struct KXNDIAudioDevice::ClockRelay : KXAudioClockThreadDelegate {
    // Weak, because the device owns both the clock and this relay; a strong reference back would
    // form a cycle and the device would never be freed.
    WeakRef<KXNDIAudioDevice> device;
    void clockThreadDidAdvanceToTime(KXAudioClockThread*, double sampleTime) override {
        if (auto d = device.lock()) d->clockAdvanced(sampleTime);
    }
};

Ref<KXNDIAudioDevice> KXNDIAudioDevice::createWithName(const std::string& name, const std::string& uniqueID,
                                                       const std::shared_ptr<KXLiveAudioSource>& ndiInput) {
    if (name.empty()) {
        KXLog("\t\terr: %s - BAIL", "-[KXNDIAudioDevice initWithName:uniqueID:andNDIDevice:]");
        return nullptr;
    }
    auto d = makeObject<KXNDIAudioDevice>();
    d->setDeviceName(name);
    d->inputChannelCount_ = 2;
    d->ndiInput_ = ndiInput;
    d->uid_ = uniqueID;
    d->clock_ = KXAudioClockThread::make();
    d->relay_ = std::make_shared<ClockRelay>();
    d->relay_->device = d;
    d->clock_->setDelegate(d->relay_);
    return d;
}

void KXNDIAudioDevice::prepareToBeDeleted() {
    if (deleted()) return;
    // The clock stops before the converter is torn down, since clockAdvanced reads from it.
    if (clock_) clock_->stop();
    KXAudioDevice::prepareToBeDeleted();
    std::lock_guard guard(lock_);
    converter_->prepareToBeDeleted();
    if (clock_) clock_->prepareToBeDeleted();
}

void KXNDIAudioDevice::start() {
    if (deleted() || !ndiInput_ || isRunning()) return;
    // Set before the input starts: updateAudioConverterWithASBD starts the clock only on a running
    // device. Audio arriving earlier would configure the converter, set settingsLoaded_ and leave
    // the clock standing.
    setIsRunning(true);
    settingsLoaded_ = false;  // the next audio configures the converter and starts the clock
    if (!ndiInput_->isRunning()) ndiInput_->start();
}

void KXNDIAudioDevice::stop() {
    setIsRunning(false);
    // The receiver runs on; a later start() clears settingsLoaded_, so the next audio resets and
    // restarts the clock.
    if (clock_) clock_->stop();
}

std::string KXNDIAudioDevice::UIDString() const { return deleted() ? std::string() : uid_; }

void KXNDIAudioDevice::updateAudioConverterWithASBD(const AudioStreamBasicDescription& format) {
    if (deleted() || !usable(format)) return;
    // Stopped before the descriptions change and started again after them, so that ticks do not
    // fall into the middle of the set-up.
    clock_->stop();
    clock_->reset();
    const AudioStreamBasicDescription device =
        liveaudio::deviceDescription(format.mSampleRate, format.mChannelsPerFrame);
    {
        std::lock_guard guard(lock_);
        setInputDescription(device);
        inputChannelCount_ = device.mChannelsPerFrame;
        sampleRate_ = device.mSampleRate;
        // For 16-bit stereo this is 4 × 1600 = 6400 bytes in, against 512 × 8 = 4096 bytes for an
        // output block.
        converter_->setInputBufferSize(format.mBytesPerFrame * kLeadFrames);
        converter_->setOutputBufferSize(kBlockFrames * device.mBytesPerFrame);
        converter_->setVolume(1.0);
        converter_->setInputStreamDescription(format);
        converter_->setOutputStreamDescription(device);
        inputBufferSize_ = kBlockFrames * device.mBytesPerFrame;
    }
    // The clock runs at the received rate: at 48 kHz, 512 samples per update make a tick about
    // every 10.7 ms.
    clock_->setSampleRate(format.mSampleRate);
    clock_->setSamplesPerUpdate(kBlockFrames);
    if (isRunning()) clock_->start();
}

void KXNDIAudioDevice::receivedAudioBufferList(const AudioBufferList* list, const AudioStreamBasicDescription& format) {
    if (deleted() || !list) return;
    const AudioStreamBasicDescription in = converter_->inputStreamDescription();
    if (!settingsLoaded_ || in.mSampleRate != format.mSampleRate || in.mChannelsPerFrame != format.mChannelsPerFrame ||
        in.mBitsPerChannel != format.mBitsPerChannel) {
        updateAudioConverterWithASBD(format);
        settingsLoaded_ = true;
    }
    // The ring frees the output from the size of the received lists: 1600 frames yield three
    // blocks of 512 and leave 64 for the next.
    converter_->writeAudioBufferListToRingBuffer(list);
}

void KXNDIAudioDevice::clockAdvanced(double) {
    if (deleted() || !isRunning()) return;
    auto block = KXAudioBufferABL::createWithFrameCount(kBlockFrames, converter_->outputStreamDescription());
    // Without a block to fill, the tick ends before anything is taken from the ring.
    if (!block || block->numberOfSamples() == 0) return;
    converter_->writeOutputToAudioBuffer(block);
    pushAudioBufferToInputDelegates(block);
    if (!rawInputDelegates_.empty())
        if (auto raw = packedCopy(block)) pushSampleBufferToRawInputDelegates(raw);
}
