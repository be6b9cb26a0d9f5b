/*
 * Generates linear timecode with libltc and mixes it into one channel of an audio output device.
 * The device's callback pulls samples through writeToSamples, which plays out one encoded frame
 * and encodes the next when it runs out. Settings are stored under propLock_ and picked up later:
 * a new format or device raises encoderNeedsReset_, and a seek waits for the next encoded frame.
 * encoderLock_ guards the open device, the encoder and its sample buffer, and is taken before
 * propLock_ where both are held.
 */
#include "app/audio/LTCSender.h"

#include <ltc.h>

#include <cmath>
#include <cstring>

#include "app/audio/KXAudioManager.h"
#include "app/audio/LTCTimecode.h"
#include "platform/foundation/Log.h"

namespace {
struct FormatRow {
    double fps;
    int standard;
};
// The row index is the format value that snapshots store, so reordering the rows would change what
// saved settings mean: 0 is 24 fps and 3 is 30.
constexpr FormatRow kFormats[] = {
    {24, LTC_TV_FILM_24}, {25, LTC_TV_625_50}, {29.97, LTC_TV_525_60}, {30, LTC_TV_1125_60}};
}  // namespace

// Refers weakly to the sender, so a registered proxy does not prolong its life, and a late
// callback simply finds no owner.
struct LTCSender::OutputProxy : KXAudioOutputDeviceDelegate {
    WeakRef<LTCSender> owner;
    void audioDeviceWillOutputAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) override {
        if (auto s = owner.lock()) s->audioDeviceWillOutputAudioBuffer(device, buffer);
    }
    void audioDeviceWasRemoved(KXAudioDevice& device) override {
        if (auto s = owner.lock()) s->audioDeviceWasRemoved(device);
    }
};

LTCSender::LTCSender() : proxy_(std::make_shared<OutputProxy>()) {
    // Re-initialised for the device's rate before first use.
    encoder_ = ltc_encoder_create(48000, 30, LTC_TV_1125_60, LTC_USE_DATE);
}

Ref<LTCSender> LTCSender::make() {
    auto s = makeObject<LTCSender>();
    s->proxy_->owner = s;
    WeakRef<LTCSender> weak = s;
    s->devicesObserver_ = NotificationCenter::defaultCenter().addObserver(
        KXAudioDevicesChangedNotification, nullptr, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            bool retry;
            {
                std::lock_guard props(self->propLock_);
                retry = self->deviceWasDisconnected_ && !self->preferredAudioDeviceName_.empty();
            }
            // propLock_ has to be free here, because updateAudioOutput takes encoderLock_ first
            // and then propLock_.
            if (retry) self->updateAudioOutput();
        });
    return s;
}

LTCSender::~LTCSender() {
    std::lock_guard guard(encoderLock_);
    if (encoder_) ltc_encoder_free(encoder_);
    encoder_ = nullptr;
}

void LTCSender::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Must come before deleted_ is set: the empty name makes updateAudioOutput remove the proxy
    // from the device, and that function does nothing once the flag is up.
    setOutputDeviceByName("");
    if (devicesObserver_) devicesObserver_->invalidate();
    devicesObserver_ = nullptr;
    deleted_.store(true);
    Object::prepareToBeDeleted();
}

void LTCSender::setOutputDeviceByName(const std::string& name) {
    {
        std::lock_guard props(propLock_);
        preferredAudioDeviceName_ = name;
    }
    updateAudioOutput();
}

std::string LTCSender::outputDeviceName() const {
    std::lock_guard guard(encoderLock_);
    // The open device's own name takes precedence; the requested name is the answer while no
    // device is open.
    if (outputAudioDevice_) return outputAudioDevice_->deviceName();
    std::lock_guard props(propLock_);
    return preferredAudioDeviceName_;
}

bool LTCSender::enabled() const {
    std::lock_guard props(propLock_);
    return enabled_;
}

void LTCSender::setEnabled(bool enabled) {
    {
        std::lock_guard props(propLock_);
        enabled_ = enabled;
    }
    updateAudioOutput();
}

int64_t LTCSender::format() const {
    std::lock_guard props(propLock_);
    return format_;
}

void LTCSender::setFormat(int64_t format) {
    std::lock_guard props(propLock_);
    // Only a real change restarts the encoder, which happens in the next output callback.
    if (format != format_) encoderNeedsReset_.store(true);
    format_ = format;
    // Keeps the index inside the table; for other values fps_ and standard_ stay as they were.
    if (format >= 0 && format <= 3) {
        fps_ = kFormats[format].fps;
        standard_ = kFormats[format].standard;
    }
}

double LTCSender::fps() const {
    std::lock_guard props(propLock_);
    return fps_;
}

int LTCSender::targetAudioChannel() const {
    std::lock_guard props(propLock_);
    return targetAudioChannel_;
}

void LTCSender::setTargetAudioChannel(int channel) {
    if (channel < 0) {
        KXLog("\t\terr: LTC output channel %d refused, %s", channel, "-[LTCSender setTargetAudioChannel:]");
        return;
    }
    std::lock_guard props(propLock_);
    // Needs no encoder reset, as writeToSamples reads the channel anew for each buffer.
    targetAudioChannel_ = channel;
}

int LTCSender::numberOfAvailableOutputChannels() const {
    std::lock_guard props(propLock_);
    return numberOfAvailableOutputChannels_;
}

double LTCSender::sampleRate() const {
    std::lock_guard props(propLock_);
    return sampleRate_;
}

bool LTCSender::deviceWasDisconnected() const {
    std::lock_guard props(propLock_);
    return deviceWasDisconnected_;
}

void LTCSender::seekToTimeInSeconds(double seconds) {
    std::lock_guard props(propLock_);
    // Only noted here. The next encoded frame consumes it, a later seek before then replaces it,
    // and a negative value means no seek.
    seekTime_ = seconds;
}

LTCTimecode LTCSender::lastEncodedSMPTE() const {
    std::lock_guard props(propLock_);
    return lastEncodedSMPTE_;
}

double LTCSender::lastEncodedTime() const {
    std::lock_guard props(propLock_);
    return lastEncodedTime_;
}

Value LTCSender::createSnapshot() const {
    Value snap = Value::dictionary();
    std::lock_guard props(propLock_);
    snap.set("enabled", Value(enabled_));
    snap.set("targetAudioChannel", Value(int64_t(targetAudioChannel_)));
    snap.set("format", Value(format_));
    if (!preferredAudioDeviceName_.empty()) snap.set("preferredAudioDeviceName", Value(preferredAudioDeviceName_));
    return snap;
}

void LTCSender::loadSnapshot(const Value& snapshot) {
    if (deleted_.load() || !snapshot.isDictionary()) return;
    if (snapshot.has("enabled")) {
        std::lock_guard props(propLock_);
        // Set directly and not through setEnabled, so the device is not reopened with half the
        // settings. setOutputDeviceByName at the end applies them together.
        enabled_ = snapshot["enabled"].toBool(enabled_);
    }
    if (snapshot.has("targetAudioChannel")) {
        const int64_t channel = snapshot["targetAudioChannel"].toInt(0);
        // Checked in 64 bits before narrowing, so a huge value cannot wrap round into a plausible
        // channel.
        if (channel >= 0 && channel <= INT32_MAX)
            setTargetAudioChannel(int(channel));
        else
            KXLog("\t\terr: LTC output channel %lld refused, %s", (long long)channel, "-[LTCSender loadSnapshot:]");
    }
    if (snapshot.has("format")) setFormat(snapshot["format"].toInt(3));
    setOutputDeviceByName(snapshot["preferredAudioDeviceName"].toString());
}

void LTCSender::updateAudioOutput() {
    if (deleted_.load()) return;
    std::lock_guard guard(encoderLock_);
    std::string name;
    bool enabled;
    {
        std::lock_guard props(propLock_);
        name = preferredAudioDeviceName_;
        enabled = enabled_;
    }
    Ref<KXAudioDevice> device;
    bool disconnected = false;
    int channels = 0;
    double rate = 0, latency = 0;
    if (enabled && !name.empty()) {
        device = KXAudioManager::defaultManager()->deviceNamed(name);
        if (device) {
            device->addOutputDelegate(proxy_);
            channels = int(device->outputChannelCount());
            rate = device->sampleRate();
            latency = ltctime::usableSampleRate(rate) ? device->outputLatency() / rate : 0;
        } else {
            // Set only when a named device was not found. An empty name or a disabled sender is
            // not a disconnection and is not retried.
            disconnected = true;
        }
    }
    // The comparison keeps the proxy registered when the same device is chosen again.
    if (outputAudioDevice_ && outputAudioDevice_ != device) outputAudioDevice_->removeOutputDelegate(proxy_.get());
    outputAudioDevice_ = device;
    currentDevice_.store(device.get());
    refusalLogged_ = false;
    // The new device may run at another rate, so buffer size and encoder have to be set up again
    // before the next sample.
    encoderNeedsReset_.store(true);
    std::lock_guard props(propLock_);
    deviceWasDisconnected_ = disconnected;
    sampleRate_ = rate;
    numberOfAvailableOutputChannels_ = channels;
    expectedLatency_ = latency;
}

void LTCSender::audioDeviceWasRemoved(KXAudioDevice& device) {
    std::lock_guard guard(encoderLock_);
    if (outputAudioDevice_.get() != &device) return;
    KXLog("err: audio device was disconnected while in use for LTC output");
    outputAudioDevice_->removeOutputDelegate(proxy_.get());
    outputAudioDevice_ = nullptr;
    currentDevice_.store(nullptr);
    std::lock_guard props(propLock_);
    deviceWasDisconnected_ = true;
}

void LTCSender::audioDeviceWillOutputAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBufferABL>& buffer) {
    if (deleted_.load() || !buffer) return;
    // The audio thread must not wait for a device change in progress. If the lock is taken, this
    // buffer passes without timecode; the device comparison turns away callbacks from a device no
    // longer in use.
    std::unique_lock guard(encoderLock_, std::try_to_lock);
    if (!guard.owns_lock() || currentDevice_.load() != &device) return;
    writeToSamples(buffer->mutableBufferData(), buffer->numberOfSamples(), buffer->numberOfChannels());
}

bool LTCSender::resetEncoder() {
    double rate, fps;
    int standard;
    {
        std::lock_guard props(propLock_);
        rate = sampleRate_;
        fps = fps_;
        standard = standard_;
    }
    // Written as a negated range so that a NaN fps is refused too. On refusal encoderNeedsReset_
    // stays set, and the next callback tries again.
    if (!ltctime::usableSampleRate(rate) || !(fps >= 1 && fps <= 120) || !encoder_) {
        if (!refusalLogged_)
            KXLog("\t\terr: LTC output at %g Hz and %g fps refused, %s", rate, fps, "-[LTCSender _writeEncoderFrame]");
        refusalLogged_ = true;
        return false;
    }
    // Comes before the reinit because libltc refuses a rate and fps whose frame does not fit its
    // current buffer.
    ltc_encoder_set_buffersize(encoder_, rate, fps);
    ltc_encoder_reinit(encoder_, rate, fps, LTC_TV_STANDARD(standard), LTC_USE_DATE);
    dataBuffer_.assign(ltc_encoder_get_buffersize(encoder_), 0.0f);
    encoderNeedsReset_.store(false);
    {
        // The encoder starts again from zero.
        std::lock_guard props(propLock_);
        lastEncodedSMPTE_ = {};
        lastEncodedTime_ = 0;
    }
    // Encodes the first frame at once, which also replaces any read position left from the old
    // rate.
    encodeNextFrame();
    return true;
}

void LTCSender::writeToSamples(float* samples, uint32_t frames, uint32_t channels) {
    // The output callback already holds this lock on the same thread, so the mutex has to be
    // recursive.
    std::lock_guard guard(encoderLock_);
    if (!samples || channels == 0) return;
    if (encoderNeedsReset_.load() && !resetEncoder()) return;
    const int channel = targetAudioChannel();
    if (channel < 0 || uint32_t(channel) >= channels) return;
    for (uint32_t f = 0; f < frames; ++f) {
        // A frame spans several callbacks through readOffset_. At 48000 Hz and 25 fps it has 1920
        // samples: three buffers of 512 use 1536, and the fourth takes the remaining 384 and then
        // 128 of the next frame. A length of 0 means nothing could be encoded, and returning
        // prevents an endless loop.
        while (readOffset_ >= frameLength_) {
            encodeNextFrame();
            if (frameLength_ == 0) return;
        }
        // Samples are interleaved, so frame 2 of channel 1 in a stereo buffer is index 5. Adding
        // keeps what is already in the buffer.
        samples[size_t(f) * channels + uint32_t(channel)] += dataBuffer_[readOffset_++];
    }
}

void LTCSender::encodeNextFrame() {
    if (deleted_.load() || dataBuffer_.empty() || !encoder_) {
        frameLength_ = 0;
        return;
    }
    double seek, latency, fps, last;
    {
        std::lock_guard props(propLock_);
        seek = seekTime_;
        latency = expectedLatency_;
        fps = fps_;
        last = lastEncodedTime_;
        // Clears the request in the same locked step that reads it, so a seek is used once.
        seekTime_ = -1;
    }
    if (seek >= 0 && std::isfinite(seek)) {
        // Leaves the device at the requested time.
        const double t = std::max(0.0, seek + latency);
        // last is the time of the frame about to be encoded. Within two frames, 0.08 s at 25 fps,
        // the code runs on unbroken, so small differences do not cause jumps.
        if (std::fabs(last - t) > 2.0 / fps) {
            const auto label = ltctime::secondsToLabel(t, fps);
            SMPTETimecode tc{};
            std::strcpy(tc.timezone, "+0000");
            tc.hours = (unsigned char)label.hours;
            tc.mins = (unsigned char)label.minutes;
            tc.secs = (unsigned char)label.seconds;
            tc.frame = (unsigned char)label.frame;
            ltc_encoder_set_timecode(encoder_, &tc);
        }
    }
    ltc_encoder_encode_frame(encoder_);
    ltcsnd_sample_t* bytes = nullptr;
    // The final argument flushes libltc's buffer, so the next frame is written from its start
    // again.
    const int count = ltc_encoder_get_bufferptr(encoder_, &bytes, 1);
    frameLength_ = 0;
    if (count > 0 && bytes) {
        // Exactly as many samples as the encoder made for this frame: their count varies
        // from frame to frame when the rate does not divide the sample rate.
        frameLength_ = std::min(size_t(count), dataBuffer_.size());
        // Converts unsigned 8-bit samples centred on 128 to floats: 128 becomes 0, 255 becomes 1
        // and 1 becomes -1.
        for (size_t i = 0; i < frameLength_; ++i) dataBuffer_[i] = (float(bytes[i]) - 128.0f) / 127.0f;
    }
    readOffset_ = 0;
    // Advances after encoding, so the label stored below belongs to the frame that follows the one
    // just placed in dataBuffer_.
    ltc_encoder_inc_timecode(encoder_);
    LTCFrame frame;
    ltc_encoder_get_frame(encoder_, &frame);
    SMPTETimecode tc;
    ltc_frame_to_time(&tc, &frame, LTC_USE_DATE);
    const LTCTimecode next = LTCTimecode::fromSMPTE(tc, frame.dfbit != 0);
    std::lock_guard props(propLock_);
    lastEncodedSMPTE_ = next;
    lastEncodedTime_ = ltctime::labelToSeconds({next.hours, next.minutes, next.seconds, next.frame}, fps);
}
