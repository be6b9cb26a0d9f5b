/*
 * Turns the audio of one input channel into a timecode label, a frame rate, a signal state and a
 * time in seconds, and shares such receivers among users of the same input. Buffers arrive through
 * a proxy into a bounded queue; a later decoding pass swaps the queue out, feeds libltc and
 * publishes the results under propLock_. A change of device or channel only raises
 * decoderNeedsReset_, so the decoder is replaced in the next pass and not under a running one.
 * Where locks nest here, the registry's lock_ comes first, then decoderLock_, then propLock_.
 */
#include "app/audio/LTCReceiver.h"

#include <ltc.h>

#include <algorithm>
#include <cmath>

#include "app/audio/KXAudioManager.h"
#include "app/audio/LTCTimecode.h"
#include "platform/foundation/Log.h"

// Stands between the device and the receiver. It holds only a weak reference, so being registered
// with a device does not keep a receiver alive. Each callback takes a strong reference for its
// duration, and one that arrives after the receiver is gone does nothing.
struct LTCReceiver::InputProxy : KXAudioInputDeviceDelegate {
    WeakRef<LTCReceiver> owner;
    void audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) override {
        if (auto r = owner.lock()) r->audioDeviceDidReceiveAudioBuffer(device, buffer);
    }
    void audioDeviceWasRemoved(KXAudioDevice& device) override {
        if (auto r = owner.lock()) r->audioDeviceWasRemoved(device);
    }
};

// libltc's SMPTETimecode has no drop-frame field, so the caller passes the flag in from the
// frame's dfbit.
LTCTimecode LTCTimecode::fromSMPTE(const SMPTETimecode& t, bool dropFrame) {
    LTCTimecode c;
    c.years = t.years;
    c.months = t.months;
    c.days = t.days;
    c.hours = t.hours;
    c.minutes = t.mins;
    c.seconds = t.secs;
    c.frame = t.frame;
    c.dropFrame = dropFrame;
    return c;
}

LTCReceiver::LTCReceiver() : proxy_(std::make_shared<InputProxy>()) {}

// Construction takes two steps because the proxy and the observer need a reference to the finished
// object, which the constructor cannot give. The observer captures a weak reference, so the token
// stored in the receiver does not make it own itself.
Ref<LTCReceiver> LTCReceiver::make() {
    auto r = makeObject<LTCReceiver>();
    r->proxy_->owner = r;
    WeakRef<LTCReceiver> weak = r;
    r->devicesObserver_ = NotificationCenter::defaultCenter().addObserver(
        KXAudioDevicesChangedNotification, nullptr, [weak](const auto&) {
            auto self = weak.lock();
            if (!self) return;
            bool retry;
            {
                std::lock_guard guard(self->decoderLock_);
                std::lock_guard props(self->propLock_);
                retry = self->deviceWasDisconnected_ && !self->preferredAudioDeviceName_.empty();
            }
            // Runs after both guards are gone: updateAudioInput locks propLock_ itself, and that
            // mutex is not recursive.
            if (retry) self->updateAudioInput();
        });
    return r;
}

LTCReceiver::~LTCReceiver() {
    std::lock_guard guard(decoderLock_);
    freeDecoder();
}

void LTCReceiver::prepareToBeDeleted() {
    if (objectDeleted()) return;
    {
        std::lock_guard guard(delegateLock_);
        delegates_.clear();
    }
    if (devicesObserver_) devicesObserver_->invalidate();
    devicesObserver_ = nullptr;
    // From here on, a new call to updateAudioInput, processBufferQueue or the audio callback
    // returns at its first check, so later callbacks do not refill the queue emptied below.
    deleted_.store(true);
    {
        std::lock_guard guard(queueLock_);
        queue_.clear();
        samplesInQueue_ = 0;
    }
    {
        std::lock_guard guard(decoderLock_);
        if (auto dev = inputAudioDevice_.lock()) dev->removeInputDelegate(proxy_.get());
        inputAudioDevice_.reset();
        currentDevice_.store(nullptr);
    }
    Object::prepareToBeDeleted();
}

std::string LTCReceiver::description() const {
    char text[256];
    std::snprintf(text, sizeof text, "<LTCReceiver %s/%d, %p>", inputDeviceName().c_str(), targetAudioChannel(),
                  static_cast<const void*>(this));
    return text;
}

void LTCReceiver::setInputDeviceByName(const std::string& name) {
    {
        std::lock_guard guard(propLock_);
        preferredAudioDeviceName_ = name;
    }
    updateAudioInput();
}

std::string LTCReceiver::inputDeviceName() const {
    std::lock_guard guard(propLock_);
    return preferredAudioDeviceName_;
}

int LTCReceiver::targetAudioChannel() const {
    std::lock_guard guard(propLock_);
    return targetAudioChannel_;
}

void LTCReceiver::setTargetAudioChannel(int channel) {
    if (channel < 0) {
        KXLog("\t\terr: LTC input channel %d refused, %s", channel, "-[LTCReceiver setTargetAudioChannel:]");
        return;
    }
    {
        std::lock_guard guard(propLock_);
        targetAudioChannel_ = channel;
    }
    std::lock_guard guard(decoderLock_);
    // Lets a new channel that does not fit the device be logged once more. The decoder was
    // following another channel's signal, so the next pass discards it.
    refusalLogged_ = false;
    decoderNeedsReset_.store(true);
}

bool LTCReceiver::enabled() const {
    std::lock_guard guard(propLock_);
    return enabled_;
}

void LTCReceiver::setEnabled(bool enabled) {
    {
        std::lock_guard guard(propLock_);
        enabled_ = enabled;
    }
    updateAudioInput();
}

// Brings the device registration in line with the stored name and enabled flag. Running it with
// nothing changed still clears the signal state and, for an enabled receiver, restarts the
// decoder.
void LTCReceiver::updateAudioInput() {
    if (deleted_.load()) return;
    std::lock_guard guard(decoderLock_);
    std::string name;
    bool enabled;
    {
        // Copied in a short scope because propLock_ is locked again at the end of this function.
        std::lock_guard props(propLock_);
        name = preferredAudioDeviceName_;
        enabled = enabled_;
    }
    auto previous = inputAudioDevice_.lock();
    Ref<KXAudioDevice> device;
    int channels = 0;
    double rate = 0, latency = 0;
    if (enabled) {
        device = name.empty() ? nullptr : KXAudioManager::defaultManager()->deviceNamed(name);
        if (device) {
            device->addInputDelegate(proxy_);
            channels = int(device->inputChannelCount());
            rate = device->sampleRate();
            // Dividing by the rate turns the latency from samples into seconds: 480 samples at
            // 48000 Hz become 0.01. An unusable rate gives 0 instead of a meaningless quotient.
            latency = ltctime::usableSampleRate(rate) ? device->inputLatency() / rate : 0;
            samplesPerVideoFrame_ = 0;
            deviceWasDisconnected_ = false;
        } else {
            // An empty name also lands here, but the devices observer retries only when there is a
            // name.
            deviceWasDisconnected_ = true;
        }
        // The old registration is removed only when the device differs. Without that test,
        // choosing the same device again would take away the proxy just added.
        if (previous && previous != device) previous->removeInputDelegate(proxy_.get());
        inputAudioDevice_ = device;
        currentDevice_.store(device.get());
        refusalLogged_ = false;
        decoderNeedsReset_.store(true);
    } else {
        if (previous) previous->removeInputDelegate(proxy_.get());
        inputAudioDevice_.reset();
        currentDevice_.store(nullptr);
        deviceWasDisconnected_ = false;
    }
    queueRate_.store(rate);
    // With the frame length unknown, the queue limit rests on the sample rate alone until a pass
    // has measured a frame.
    queueFrameLength_.store(0);
    std::lock_guard props(propLock_);
    numberOfAvailableInputChannels_ = channels;
    sampleRate_ = rate;
    expectedLatency_ = latency;
    if (device) fps_ = 24.0;
    signalLevel_ = 0;
    signalDetected_ = false;
    signalDropped_ = false;
}

void LTCReceiver::addDelegate(const std::shared_ptr<LTCReceiverDelegate>& delegate) {
    if (!delegate || deleted_.load()) return;
    {
        std::lock_guard guard(delegateLock_);
        delegates_.push_back(delegate);
    }
    // Outside the scope above, because liveDelegates locks delegateLock_ again and that mutex is
    // not recursive.
    evaluateEnabledStateFromDelegates();
}

// Leaves the evaluation to the caller, which holds the registry's lock during this call and
// evaluates once it has let go.
bool LTCReceiver::joinDelegate(const std::shared_ptr<LTCReceiverDelegate>& delegate) {
    std::lock_guard guard(delegateLock_);
    if (deleted_.load()) return false;
    delegates_.push_back(delegate);
    return true;
}

void LTCReceiver::removeDelegate(const LTCReceiverDelegate* delegate) {
    if (!delegate || deleted_.load()) return;
    {
        std::lock_guard guard(delegateLock_);
        // Entries whose delegate has already been destroyed are swept out together with the
        // requested one.
        std::erase_if(delegates_, [&](const auto& w) {
            auto d = w.lock();
            return !d || d.get() == delegate;
        });
    }
    evaluateEnabledStateFromDelegates();
}

size_t LTCReceiver::delegateCount() const {
    if (deleted_.load()) return 0;
    return liveDelegates().size();
}

// Hands out strong references so that delegates can be called without delegateLock_. A delegate
// may therefore add or remove itself while it handles ltcReceiverChanged.
std::vector<std::shared_ptr<LTCReceiverDelegate>> LTCReceiver::liveDelegates() const {
    std::lock_guard guard(delegateLock_);
    std::vector<std::shared_ptr<LTCReceiverDelegate>> live;
    for (const auto& w : delegates_)
        if (auto d = w.lock()) live.push_back(d);
    return live;
}

// One enabled delegate is enough to keep the input running; with none, the device is let go.
// setEnabled is called even when the result is the same as before.
void LTCReceiver::evaluateEnabledStateFromDelegates() {
    bool any = false;
    for (const auto& d : liveDelegates())
        if (d->enabled()) {
            any = true;
            break;
        }
    setEnabled(any);
}

double LTCReceiver::currentTime() const {
    std::lock_guard guard(propLock_);
    return currentTime_;
}

// Fields are not zero-padded and the frame follows a dot, so 10:0:5.12 is ten hours, five seconds
// and frame 12. A nonzero day is put in front.
std::string LTCReceiver::smpteString() const {
    std::lock_guard guard(propLock_);
    const auto& t = lastTimecode_;
    char text[64];
    if (t.days != 0)
        std::snprintf(text, sizeof text, "%d:%d:%d:%d.%d", t.days, t.hours, t.minutes, t.seconds, t.frame);
    else
        std::snprintf(text, sizeof text, "%d:%d:%d.%d", t.hours, t.minutes, t.seconds, t.frame);
    return text;
}

LTCTimecode LTCReceiver::lastTimecode() const {
    std::lock_guard guard(propLock_);
    return lastTimecode_;
}

double LTCReceiver::fps() const {
    std::lock_guard guard(propLock_);
    return fps_;
}

double LTCReceiver::sampleRate() const {
    std::lock_guard guard(propLock_);
    return sampleRate_;
}

double LTCReceiver::signalLevel() const {
    std::lock_guard guard(propLock_);
    return signalLevel_;
}

bool LTCReceiver::signalDetected() const {
    std::lock_guard guard(propLock_);
    return signalDetected_;
}

bool LTCReceiver::signalDropped() const {
    std::lock_guard guard(propLock_);
    return signalDropped_;
}

int LTCReceiver::numberOfAvailableInputChannels() const {
    std::lock_guard guard(propLock_);
    return numberOfAvailableInputChannels_;
}

bool LTCReceiver::deviceWasDisconnected() const {
    std::lock_guard guard(decoderLock_);
    return deviceWasDisconnected_;
}

void LTCReceiver::audioDeviceDidReceiveAudioBuffer(KXAudioDevice& device, const Ref<KXAudioBuffer>& buffer) {
    if (deleted_.load()) return;
    if (!buffer) {
        KXLog("error:buffer was nil");
        return;
    }
    // The audio thread takes no lock of the device choice: it compares the current device's address.
    const KXAudioDevice* current = currentDevice_.load();
    if (!current) {
        KXLog("error:dev was nil");
        return;
    }
    if (current != &device) KXLog("error:still receiving from %s", device.deviceName().c_str());
    const double rate = queueRate_.load();
    // Keep about two frames (and at least a quarter second) so a stalled control thread cannot
    // make the queue grow; what is dropped is the oldest audio, and the decoder hears of the gap.
    const int64_t limit = std::max<int64_t>(2 * int64_t(queueFrameLength_.load()),
                                            ltctime::usableSampleRate(rate) ? int64_t(rate / 4) : 12000);
    // At 48000 Hz and 25 fps two frames are 3840 samples, so the quarter second, 12000 samples,
    // sets the limit.
    std::lock_guard guard(queueLock_);
    queue_.push_back(buffer);
    samplesInQueue_ += buffer->numberOfSamples();
    if (samplesInQueue_ <= limit) return;
    size_t drop = 0;
    int64_t remaining = samplesInQueue_;
    // Drops from the front only while the rest still reaches the limit, and never drops the newest
    // buffer. With a limit of 12000 and buffers of 512 samples, 24 buffers (12288) all stay, since
    // losing one would leave 11776; a 25th makes 12800, and one goes.
    while (drop + 1 < queue_.size() && remaining - queue_[drop]->numberOfSamples() >= limit)
        remaining -= queue_[drop++]->numberOfSamples();
    if (drop == 0) return;
    queue_.erase(queue_.begin(), queue_.begin() + long(drop));
    samplesInQueue_ = remaining;
    // Set under queueLock_, where the decoding pass also swaps the queue and clears the flag, so a
    // gap is seen together with the buffers that follow it.
    queueGap_.store(true);
}

void LTCReceiver::audioDeviceWasRemoved(KXAudioDevice& device) {
    {
        std::lock_guard guard(decoderLock_);
        auto current = inputAudioDevice_.lock();
        // The removal of a device that has since been replaced must not disturb the current one.
        if (current.get() != &device) return;
        KXLog("err: audio device was removed while in use by LTC input");
        inputAudioDevice_.reset();
        currentDevice_.store(nullptr);
        // Makes the devices observer look the name up again at the next change of the device list.
        deviceWasDisconnected_ = true;
    }
    {
        std::lock_guard guard(queueLock_);
        queue_.clear();
        samplesInQueue_ = 0;
    }
    std::lock_guard props(propLock_);
    // Written here because a decoding pass returns early without a device and would leave the last
    // time standing.
    currentTime_ = -1;
    signalDropped_ = true;
}

// The caller holds decoderLock_. The null left behind is what makes a later pass create a new
// decoder.
void LTCReceiver::freeDecoder() {
    if (decoder_) ltc_decoder_free(decoder_);
    decoder_ = nullptr;
}

// One pass discards the decoder if a reset was asked for, takes the queue, feeds the chosen
// channel to libltc, keeps the last frame read and updates the published state. decoderLock_ is
// held from the device check through the delegate calls.
void LTCReceiver::processBufferQueue() {
    if (deleted_.load()) return;
    if (decoderNeedsReset_.exchange(false)) {
        std::lock_guard guard(decoderLock_);
        freeDecoder();
    }
    std::vector<Ref<KXAudioBuffer>> buffers;
    bool gap;
    {
        std::lock_guard guard(queueLock_);
        // The swap makes the audio thread wait for an exchange of pointers at most, not for the
        // decoding. Buffers taken here are discarded if the pass returns early below.
        buffers.swap(queue_);
        samplesInQueue_ = 0;
        gap = queueGap_.exchange(false);
    }
    double rate, latency;
    int channel;
    {
        std::lock_guard props(propLock_);
        rate = sampleRate_;
        latency = expectedLatency_;
        channel = targetAudioChannel_;
    }

    std::lock_guard guard(decoderLock_);
    if (!inputAudioDevice_.lock()) return;
    if (!ltctime::usableSampleRate(rate)) {
        // Logged once until the device or channel is set again, because this runs on each control
        // tick.
        if (!refusalLogged_)
            KXLog("\t\terr: LTC input sample rate %g is out of range, %s", rate, "-[LTCReceiver processBufferQueue]");
        refusalLogged_ = true;
        return;
    }
    const int channels = numberOfAvailableInputChannels();
    if (channel >= channels) {
        if (!refusalLogged_)
            KXLog("\t\terr: LTC input channel %d is past the device's %d channels, %s", channel, channels,
                  "-[LTCReceiver processBufferQueue]");
        refusalLogged_ = true;
    }
    bool created = false;
    double measured = -1;
    if (!decoder_) {
        // The first argument is only a starting estimate of the samples per frame, 1600 at 48000
        // Hz. The second is how many decoded frames libltc can hold until they are read.
        decoder_ = ltc_decoder_create(int(rate / 30), 32);
        samplesPerVideoFrame_ = 0;
        sampleOffset_ = 0;
        lastFrameEnd_ = 0;
        created = true;
        std::lock_guard props(propLock_);
        signalDetected_ = false;
        signalDropped_ = false;
        fps_ = 24.0;
    } else if (gap) {
        // Audio was dropped: start the bit reader afresh but keep what was measured.
        freeDecoder();
        // sampleOffset_ and lastFrameEnd_ carry on, so the drop test below keeps its history, and
        // created stays false, so delegates are not told.
        decoder_ = ltc_decoder_create(int(rate / 30), 32);
    }
    if (!decoder_) return;
    // Compared after decoding to recognise a pass that brought no samples.
    const int64_t offsetBefore = sampleOffset_;
    for (const auto& b : buffers) {
        auto mono = b->audioBufferForChannel(channel);
        const uint32_t n = mono->numberOfSamples();
        if (n == 0 || !mono->mutableBufferData()) continue;
        // The position passed in counts the samples fed since sampleOffset_ was last zeroed.
        // libltc reports off_start and off_end in the same count, on which the length and drop
        // tests below depend.
        ltc_decoder_write_float(decoder_, mono->mutableBufferData(), n, sampleOffset_);
        sampleOffset_ += n;
    }
    LTCFrameExt frame;
    bool any = false;
    double level = 0;
    LTCTimecode last;
    // Drains the decoder; when several frames ended in this pass, the last one read wins.
    while (ltc_decoder_read(decoder_, &frame) > 0) {
        SMPTETimecode stime;
        ltc_frame_to_time(&stime, &frame.ltc, LTC_USE_DATE);
        // Both ends are inclusive: a frame from 0 to 1919 has 1920 samples.
        const int64_t n = int64_t(frame.off_end) - int64_t(frame.off_start) + 1;
        if (frame.off_end >= frame.off_start && n != samplesPerVideoFrame_ && n > 0) {
            samplesPerVideoFrame_ = int(n);
            // 48000 / 1920 gives 25. A 29.97 fps frame has 1601 or 1602 samples at 48000 Hz, which
            // rounds to 30, so the drop-frame bit is what tells 29.97 from 30. A 23.976 fps signal
            // is reported as 24.
            double r = std::clamp(double(std::lround(rate / double(n))), 24.0, 30.0);
            if (r == 30.0 && frame.ltc.dfbit) r = 29.97;
            measured = r;
        }
        last = LTCTimecode::fromSMPTE(stime, frame.ltc.dfbit != 0);
        // Scales the 8-bit peak to the range 0 to 1, so 204 becomes 0.8.
        level = frame.sample_max / 255.0;
        any = true;
        lastFrameEnd_ = std::max<int64_t>(lastFrameEnd_, int64_t(frame.off_end));
    }
    queueFrameLength_.store(samplesPerVideoFrame_);
    bool fpsChanged = false;
    {
        std::lock_guard props(propLock_);
        if (any && level > 0) {
            signalDropped_ = false;
            lastTimecode_ = last;
            // measured stays -1 while the frame length repeats, so a steady signal skips this. The
            // first frame of a new decoder gets here because samplesPerVideoFrame_ starts at 0.
            if (measured > 0) {
                signalDetected_ = true;
                if (measured != fps_) {
                    fps_ = measured;
                    fpsChanged = true;
                }
            }
        } else {
            // A pass may hold less than a frame: the signal is dropped only when no frame has
            // ended for longer than a frame lasts (with half a frame for where the decoder places
            // a frame's last sample).
            const double period =
                samplesPerVideoFrame_ > 0 ? double(samplesPerVideoFrame_) : rate / std::max(fps_, 1.0);
            // A pass without any audio (the input stopped) drops it at once, as before.
            if (sampleOffset_ == offsetBefore || double(sampleOffset_ - lastFrameEnd_) > 1.5 * period)
                signalDropped_ = true;
            // At 48000 Hz and 25 fps the limit is 2880 samples, or 60 ms, without a frame end.
            // Until it is passed the previous level stands, so a short pass does not make it
            // flicker.
            level = signalDropped_ ? 0 : signalLevel_;
        }
        signalLevel_ = level;
        if (signalDropped_) {
            currentTime_ = -1;
        } else {
            // In a pass without a new frame this is still the previous label, so the time holds
            // its value until the next frame or a drop.
            const auto& t = lastTimecode_;
            const ltctime::Label label{t.hours, t.minutes, t.seconds, t.frame};
            const double fps = fps_;
            // Drop-frame numbering has gaps, so its labels are left to ltctime. Otherwise 1:0:0.12
            // at 24 fps gives 3600.5 plus the latency, which is added because the sound entered
            // the device that much earlier.
            if (ltctime::isDropFrame(fps))
                currentTime_ = ltctime::labelToSeconds(label, fps) + latency;
            else
                currentTime_ =
                    t.hours * 3600.0 + t.minutes * 60.0 + t.seconds + (fps > 0 ? t.frame / fps : 0) + latency;
        }
    }
    // propLock_ is free here, but decoderLock_ is still held. It is recursive, so a delegate may
    // call back into the receiver on this thread; a device change made there resets the decoder in
    // the next pass.
    if (fpsChanged || created)
        for (const auto& d : liveDelegates()) d->ltcReceiverChanged(*this);
}

const Ref<LTCGlobalController>& LTCGlobalController::shared() {
    static const Ref<LTCGlobalController> controller = makeObject<LTCGlobalController>();
    return controller;
}

Ref<LTCReceiver> LTCGlobalController::receiverForInputDeviceNamed(
    const std::string& name, int channel, const std::shared_ptr<LTCReceiverDelegate>& delegate) {
    if (name.empty() || channel < 0) return nullptr;
    Ref<LTCReceiver> found;
    {
        // Looking up, appending and joining under one lock: two callers never make two
        // receivers, and a prune (under the same lock) sees the new delegate.
        std::lock_guard guard(lock_);
        // Name and channel must both match, so two channels of one device get separate receivers.
        for (const auto& r : receivers_)
            if (r->inputDeviceName() == name && r->targetAudioChannel() == channel) {
                found = r;
                break;
            }
        if (!found) {
            // A new receiver is not enabled yet, so naming the device does not register with it.
            // That happens when the evaluation below finds an enabled delegate.
            found = LTCReceiver::make();
            found->setInputDeviceByName(name);
            found->setTargetAudioChannel(channel);
            receivers_.push_back(found);
        }
        if (delegate) found->joinDelegate(delegate);
    }
    // Done after lock_ is released, since it runs delegate and device code.
    if (delegate) found->evaluateEnabledStateFromDelegates();
    return found;
}

void LTCGlobalController::pruneReceivers() {
    std::vector<Ref<LTCReceiver>> gone;
    {
        std::lock_guard guard(lock_);
        for (auto it = receivers_.begin(); it != receivers_.end();) {
            // The count covers living delegates only, so a receiver whose delegates were destroyed
            // without being removed goes too.
            if ((*it)->delegateCount() == 0) {
                gone.push_back(*it);
                it = receivers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The teardown touches the device, so it waits until lock_ is free; the list keeps the
    // receivers alive until then.
    for (const auto& r : gone) r->prepareToBeDeleted();
}

void LTCGlobalController::processBufferQueues() {
    std::vector<Ref<LTCReceiver>> list;
    {
        std::lock_guard guard(lock_);
        // Working from a copy lets delegates use the registry during decoding, as its mutex is not
        // recursive. A receiver pruned meanwhile stays alive through the copy.
        list = receivers_;
    }
    for (const auto& r : list) r->processBufferQueue();
}

size_t LTCGlobalController::receiverCount() const {
    std::lock_guard guard(lock_);
    return receivers_.size();
}
