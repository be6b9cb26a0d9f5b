/*
 * Turns plugged cards into listed input and output objects, and moves pixels and sound between
 * each card and the rest of the program. The detector builds the objects, and unplugging stops
 * them before the last notification goes out. Frames enter an input through deviceFrame, are kept
 * as its newest frame and reach the delegate as a pool buffer; an output reads a buffer back to
 * BGRA and hands it to the card. Control calls take controlLock_ first and then enter the card,
 * while the card's own callbacks take just the delegate and frame locks. The in-memory card at the
 * end holds its lock while it calls the input, so that order matters.
 */
#include "platform/blackmagic/KXBlackmagicKit.h"

#include <algorithm>
#include <cstring>

#include "platform/bufferpool/BufferReadback.h"
#include "platform/bufferpool/KXBufferPool.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

namespace {
// Not recursive, so notifications are posted after it is released; an observer that plugs or
// unplugs a card would otherwise deadlock.
std::mutex detectorLock;  // plugging and unplugging, one at a time
std::vector<std::shared_ptr<KXBMDevice>>& devices() {
    static std::vector<std::shared_ptr<KXBMDevice>> list;
    return list;
}

// Looks through inputs and outputs alike, so two cards with one name stay apart: a second
// "DeckLink" becomes "DeckLink 2", a third "DeckLink 3". The caller holds detectorLock until the
// new objects are listed, or two cards plugged in together could pick the same name.
std::string uniqueInputName(const std::string& base) {
    auto taken = [&](const std::string& n) {
        for (const Ref<KXBMInput>& in : allBMInputs()->lockCreateArrayCopy())
            if (in->uniqueName() == n) return true;
        for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy())
            if (out->uniqueName() == n) return true;
        return false;
    };
    const std::string clean = base.empty() ? "DeckLink" : base;
    if (!taken(clean)) return clean;
    for (int n = 2;; ++n)
        if (std::string c = clean + " " + std::to_string(n); !taken(c)) return c;
}

// Finds a mode by its code alone; whether it is supported is left to the caller.
std::optional<KXBMMode> modeIn(const std::vector<KXBMMode>& modes, uint32_t code) {
    for (const KXBMMode& m : modes)
        if (m.displayMode == code) return m;
    return std::nullopt;
}
}  // namespace

const Ref<MutLockArray<KXBMInput>>& allBMInputs() {
    static const Ref<MutLockArray<KXBMInput>> list = MutLockArray<KXBMInput>::make();
    return list;
}

const Ref<MutLockArray<KXBMOutput>>& allBMOutputs() {
    static const Ref<MutLockArray<KXBMOutput>> list = MutLockArray<KXBMOutput>::make();
    return list;
}

// ----- detector

void KXBMHWDetector::start() {
    (void)allBMInputs();
    (void)allBMOutputs();
    (void)NotificationCenter::defaultCenter();
}

void KXBMHWDetector::plugIn(const std::shared_ptr<KXBMDevice>& device) {
    if (!device) return;
    std::vector<Ref<Object>> added;
    {
        std::lock_guard guard(detectorLock);
        // Plugging in the same device object twice does nothing and posts nothing.
        if (std::find(devices().begin(), devices().end(), device) != devices().end()) return;
        devices().push_back(device);
        // Chosen once, before either object is listed, so a card's input and output share the name
        // instead of the output colliding with its own input.
        const std::string name = uniqueInputName(device->name());
        if (device->hasInput()) {
            Ref<KXBMInput> input = makeObject<KXBMInput>(device, name);
            allBMInputs()->lockAddObject(input);
            added.push_back(input);
        }
        if (device->hasOutput()) {
            Ref<KXBMOutput> output = makeObject<KXBMOutput>(device, name);
            allBMOutputs()->lockAddObject(output);
            added.push_back(output);
        }
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const Ref<Object>& o : added) center.post(kKXBMHWAddedNotification, o);
    center.post(kDecklinkHWChangedNotification);
}

// Works in three passes: observers hear of the removal while the objects are still listed and
// usable, then the objects are unlisted and shut down, then the removal is announced. The local
// vectors hold references, so the objects outlive the lists through the last notification.
void KXBMHWDetector::unplug(const std::shared_ptr<KXBMDevice>& device) {
    if (!device) return;
    std::vector<Ref<KXBMInput>> inputs;
    std::vector<Ref<KXBMOutput>> outputs;
    {
        std::lock_guard guard(detectorLock);
        auto at = std::find(devices().begin(), devices().end(), device);
        if (at == devices().end()) return;
        // Taking the card out under the lock makes a second unplug of it, even a simultaneous one,
        // return above without notifying twice.
        devices().erase(at);
        for (const Ref<KXBMInput>& in : allBMInputs()->lockCreateArrayCopy())
            if (in->device_ == device) inputs.push_back(in);
        for (const Ref<KXBMOutput>& out : allBMOutputs()->lockCreateArrayCopy())
            if (out->device_ == device) outputs.push_back(out);
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    for (const Ref<KXBMInput>& in : inputs) center.post(kKXBMHWWillBeRemovedNotification, in);
    for (const Ref<KXBMOutput>& out : outputs) center.post(kKXBMHWWillBeRemovedNotification, out);
    for (const Ref<KXBMInput>& in : inputs) {
        allBMInputs()->lockRemoveObject(in);
        in->unplugged();
    }
    for (const Ref<KXBMOutput>& out : outputs) {
        allBMOutputs()->lockRemoveObject(out);
        out->prepareToBeDeleted();
    }
    for (const Ref<KXBMInput>& in : inputs) center.post(kKXBMHWWasRemovedNotification, in);
    for (const Ref<KXBMOutput>& out : outputs) center.post(kKXBMHWWasRemovedNotification, out);
    center.post(kDecklinkHWChangedNotification);
}

void KXBMHWDetector::unplugAll() {
    std::vector<std::shared_ptr<KXBMDevice>> all;
    {
        std::lock_guard guard(detectorLock);
        // A copy, because unplug takes the same lock and erases from the list being walked.
        all = devices();
    }
    for (const auto& d : all) unplug(d);
}

// ----- input

KXBMInput::KXBMInput(std::shared_ptr<KXBMDevice> device, std::string uniqueName)
    : device_(std::move(device)), uniqueName_(std::move(uniqueName)) {
    const auto modes = device_->inputModes();
    // Starts out in the first supported mode. With none, mode_ stays 0 and a start without
    // detection ends in Error.
    for (const KXBMMode& m : modes)
        if (m.supported) {
            mode_.store(m.displayMode);
            break;
        }
}

// Detecting counts as running, so start() leaves a detection in progress alone and a plain mode
// change restarts it.
bool KXBMInput::isStatusRunning(KXBMStatus status) {
    return status == KXBMStatus::Capturing || status == KXBMStatus::Detecting;
}

// Callbacks run with delegateLock_ held, so this waits for one in progress on another thread;
// after it returns, the old delegate may be destroyed. The lock is recursive, so a delegate may
// also clear itself from inside its own callback.
void KXBMInput::setDelegate(KXBMInputDelegate* delegate) {
    std::lock_guard guard(delegateLock_);
    delegate_ = delegate;
}

KXBMInputDelegate* KXBMInput::delegate() const {
    std::lock_guard guard(delegateLock_);
    return delegate_;
}

std::vector<KXBMMode> KXBMInput::inputModes() const {
    std::lock_guard guard(controlLock_);
    return device_ ? device_->inputModes() : std::vector<KXBMMode>();
}

bool KXBMInput::deckLinkDetectCapable() const {
    std::lock_guard guard(controlLock_);
    return device_ && device_->detectCapable();
}

void KXBMInput::setStatus(KXBMStatus status) {
    // The exchange lets just real changes through: setting the current status again doesn't call
    // the delegate.
    if (status_.exchange(status) == status) return;
    std::lock_guard guard(delegateLock_);
    if (delegate_) delegate_->statusChanged();
}

// The caller holds controlLock_. Each outcome is reported through the status, as nothing is
// returned.
void KXBMInput::startLocked(bool detect) {
    if (!device_ || objectDeleted()) {
        setStatus(KXBMStatus::NoHardware);
        return;
    }
    // A capture already running is ended first, so the card can be started again in the new mode
    // or with detection.
    if (capturing_.exchange(false)) device_->stopCapture();
    // A card that can't detect falls back to a plain start in the stored mode, which then has to
    // be a supported one. With detection the stored mode isn't checked, since the signal will
    // replace it.
    detect = detect && device_->detectCapable();
    const auto mode = modeIn(device_->inputModes(), mode_.load());
    if (!detect && (!mode || !mode->supported)) {
        KXLog("\t\terr: %s, %s has no supported mode 0x%08x", "-[KXBMInput start]", uniqueName_.c_str(),
              unsigned(mode_.load()));
        setStatus(KXBMStatus::Error);
        return;
    }
    if (!device_->startCapture(mode_.load(), detect, this)) {
        setStatus(KXBMStatus::Error);
        return;
    }
    capturing_.store(true);
    setStatus(detect ? KXBMStatus::Detecting : KXBMStatus::Capturing);
}

void KXBMInput::setInputModeInUse(uint32_t mode, bool allowInputDetect) {
    std::lock_guard guard(controlLock_);
    mode_.store(mode);
    // Asking for detection starts even a stopped input. Without it a stopped input just remembers
    // the mode for the next start().
    if (allowInputDetect || isRunning()) startLocked(allowInputDetect);
}

void KXBMInput::start() {
    std::lock_guard guard(controlLock_);
    if (isRunning()) return;
    startLocked(false);
}

void KXBMInput::stop() {
    std::lock_guard guard(controlLock_);
    if (capturing_.exchange(false) && device_) device_->stopCapture();
    // Clears Error and DetectFailed back to Available too, but leaves NoHardware standing, because
    // stopping doesn't bring a card back.
    if (status() != KXBMStatus::NoHardware) setStatus(KXBMStatus::Available);
}

void KXBMInput::unplugged() {
    std::lock_guard guard(controlLock_);
    if (capturing_.exchange(false) && device_) device_->stopCapture();
    setStatus(KXBMStatus::NoHardware);
}

void KXBMInput::deviceFrame(const uint8_t* bgra, int width, int height, size_t stride) {
    // A stride below width * 4 would make the row copy read past each row. For 1920 pixels it must
    // be at least 7680 bytes.
    if (!bgra || width <= 0 || height <= 0 || width > 16384 || height > 16384 || stride < size_t(width) * 4) {
        KXLog("\t\terr: %s, %s dropped a frame of %d x %d", "-[KXBMInput receivedFrame]", uniqueName_.c_str(), width,
              height);
        return;
    }
    Frame frame;
    frame.width = width;
    frame.height = height;
    frame.bgra.resize(size_t(width) * 4 * size_t(height));
    // Copied row by row to drop the card's padding: with a stride of 7936 and a width of 1920, 256
    // bytes a row are skipped. The copy is made before frameLock_ is taken, so readers wait just
    // for the move.
    for (int row = 0; row < height; ++row)
        std::memcpy(frame.bgra.data() + size_t(row) * size_t(width) * 4, bgra + size_t(row) * stride,
                    size_t(width) * 4);
    {
        std::lock_guard guard(frameLock_);
        latest_ = std::move(frame);
    }
    // Counts each accepted frame, whether or not a delegate is there to receive it.
    frames_.fetch_add(1);
    std::lock_guard guard(delegateLock_);
    if (!delegate_) return;
    // allocLatestBuffer takes frameLock_, which isn't recursive, so the block above must have
    // released it by now. No callback is made when there is no pool or a reset has just cleared
    // the frame.
    if (Ref<KXBuffer> buffer = allocLatestBuffer()) delegate_->receivedBuffer(buffer);
}

void KXBMInput::deviceAudio(const int32_t* samples, int64_t frames, int64_t packetTime) {
    // At 48000 samples a second the limit is one second of sound; a block of exactly 48000 frames
    // still passes.
    if (!samples || frames <= 0 || frames > kMaxAudioFrames) {
        KXLog("\t\terr: %s, %s dropped a sound block of %lld frames", "-[KXBMInput receivedAudio]", uniqueName_.c_str(),
              static_cast<long long>(frames));
        return;
    }
    std::lock_guard guard(delegateLock_);
    if (delegate_) delegate_->receivedAudioData(samples, frames, packetTime);
}

// Runs on the card's thread, possibly inside the card's own lock, so it must not take
// controlLock_: a stop() holding that lock while waiting for the card would deadlock with it.
void KXBMInput::deviceFormatChanged(uint32_t displayMode) {
    const bool detecting = status() == KXBMStatus::Detecting;
    if (!detecting && !hotSwap_.load()) {
        // The signal left the chosen mode: capture ends.
        mode_.store(displayMode);
        KXLog("\t\terr: %s, the signal of %s changed format: stopped", "-[KXBMInput formatChanged]",
              uniqueName_.c_str());
        capturing_.store(false);
        setStatus(KXBMStatus::Available);
        return;
    }
    // The mode is stored before the status, so a delegate that asks for it in statusChanged gets
    // the new one. When a running capture follows a change, the status is Capturing already and
    // the delegate isn't called.
    mode_.store(displayMode);
    setStatus(KXBMStatus::Capturing);
}

void KXBMInput::deviceDetectFailed() {
    capturing_.store(false);
    setStatus(KXBMStatus::DetectFailed);
}

Ref<KXBuffer> KXBMInput::allocLatestBuffer() {
    Ref<KXBufferPool> pool = KXBufferPool::globalKXBufferPool();
    if (!pool) return nullptr;
    // Held until the buffer is made, because bitmap.pixels points into latest_, which the next
    // frame replaces.
    std::lock_guard guard(frameLock_);
    if (!latest_) return nullptr;
    KXBitmapData bitmap;
    bitmap.width = latest_->width;
    bitmap.height = latest_->height;
    bitmap.bytesPerRow = size_t(latest_->width) * 4;
    bitmap.pixelFormat = GL_BGRA;
    bitmap.topRowFirst = true;
    bitmap.pixels = latest_->bgra.data();
    Ref<KXBuffer> buffer = pool->allocBufferForBitmapRep(bitmap);
    if (buffer) KXBufferPool::timestampThisBuffer(buffer);
    return buffer;
}

void KXBMInput::resetSmootherStream() {
    std::lock_guard guard(frameLock_);
    latest_.reset();
}

void KXBMInput::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // The delegate goes first, so the status change made by stop() no longer reaches it.
    setDelegate(nullptr);
    stop();
    Object::prepareToBeDeleted();
}

// ----- output

std::vector<KXBMMode> KXBMOutput::outputModes() const {
    return device_ ? device_->outputModes() : std::vector<KXBMMode>();
}

void KXBMOutput::setOutputModeInUse(uint32_t mode) {
    std::lock_guard guard(lock_);
    if (!device_) return;
    // A nonzero mode_ means the card's output was started. It is zeroed before the new mode is
    // tried, so a refused mode leaves the output off instead of in the old mode.
    if (mode_.load() != 0) device_->stopOutput();
    mode_.store(0);
    if (mode == 0 || objectDeleted()) return;
    if (!modeIn(device_->outputModes(), mode) || !device_->startOutput(mode)) {
        KXLog("\t\terr: %s, %s refused mode 0x%08x", "-[KXBMOutput setOutputModeInUse:]", uniqueName_.c_str(),
              unsigned(mode));
        return;
    }
    mode_.store(mode);
}

void KXBMOutput::setNextBuffer(const Ref<KXBuffer>& buffer) {
    if (!buffer || mode_.load() == 0) return;
    // The readback runs outside lock_, so a mode change needn't wait for it. Output may be
    // switched off meanwhile, which is why the mode is checked again under the lock.
    auto frame = readback::sourceRectBGRA(KXBufferPool::globalKXBufferPool(), buffer);
    if (!frame) return;
    std::vector<uint8_t>& bgra = frame->pixels;
    const int w = frame->width, h = frame->height;
    const bool black = black_.load();
    for (size_t i = 0; i < bgra.size(); i += 4) {
        if (black) bgra[i] = bgra[i + 1] = bgra[i + 2] = 0;
        // Alpha is forced to opaque for black and normal frames alike.
        bgra[i + 3] = 255;
    }
    std::lock_guard guard(lock_);
    if (!device_ || mode_.load() == 0) return;
    device_->playFrame(bgra.data(), w, h, size_t(w) * 4);
    played_.fetch_add(1);
}

void KXBMOutput::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Has to come before the base call, so the card is stopped while the object still counts as
    // alive.
    setOutputModeInUse(0);
    Object::prepareToBeDeleted();
}

// ----- fake card

KXBMFakeDevice::KXBMFakeDevice(std::string name, int64_t topologicalID, std::vector<KXBMMode> modes, bool detectCapable)
    : name_(std::move(name)), id_(topologicalID), modes_(std::move(modes)), detect_(detectCapable) {
    if (!modes_.empty()) signal_.store(modes_.front().displayMode);
}

bool KXBMFakeDevice::startCapture(uint32_t displayMode, bool detect, Sink* sink) {
    std::lock_guard guard(lock_);
    sink_ = sink;
    detecting_ = detect;
    return sink != nullptr;
}

void KXBMFakeDevice::stopCapture() {
    std::lock_guard guard(lock_);
    sink_ = nullptr;
    detecting_ = false;
}

bool KXBMFakeDevice::capturing() const {
    std::lock_guard guard(lock_);
    return sink_ != nullptr;
}

bool KXBMFakeDevice::sendFrame(const uint8_t* bgra, int width, int height, size_t stride) {
    std::lock_guard guard(lock_);
    if (!sink_) return false;
    // The first frame after a detecting start ends detection: the sink hears signal_'s mode, then
    // gets that same frame. The flag is cleared before the call, so a nested send doesn't report
    // it again.
    if (detecting_) {
        detecting_ = false;
        sink_->deviceFormatChanged(signal_.load());
    }
    // Checked again because the sink may have stopped capture from within the format callback; the
    // recursive lock allows that on this thread.
    if (sink_) sink_->deviceFrame(bgra, width, height, stride);
    return true;
}

bool KXBMFakeDevice::sendAudio(const int32_t* samples, int64_t frames, int64_t packetTime) {
    std::lock_guard guard(lock_);
    // Sound is refused until a frame has ended detection.
    if (!sink_ || detecting_) return false;
    sink_->deviceAudio(samples, frames, packetTime);
    return true;
}

void KXBMFakeDevice::changeSignalFormat(uint32_t displayMode) {
    std::lock_guard guard(lock_);
    signal_.store(displayMode);
    if (sink_) sink_->deviceFormatChanged(displayMode);
}

void KXBMFakeDevice::failDetection() {
    std::lock_guard guard(lock_);
    if (sink_ && detecting_) {
        Sink* sink = sink_;
        // Cleared before the callback, so a capture that the sink restarts from there isn't wiped
        // out afterwards.
        sink_ = nullptr;
        detecting_ = false;
        sink->deviceDetectFailed();
    }
}

bool KXBMFakeDevice::startOutput(uint32_t displayMode) {
    outMode_.store(displayMode);
    return true;
}

void KXBMFakeDevice::stopOutput() { outMode_.store(0); }

void KXBMFakeDevice::playFrame(const uint8_t* bgra, int width, int height, size_t stride) {
    Played p{width, height, {}};
    p.bgra.resize(size_t(width) * 4 * size_t(height));
    // Packs the rows without padding before taking the lock, which then covers just the move and
    // the count.
    for (int row = 0; row < height; ++row)
        std::memcpy(p.bgra.data() + size_t(row) * size_t(width) * 4, bgra + size_t(row) * stride, size_t(width) * 4);
    std::lock_guard guard(lock_);
    played_ = std::move(p);
    playedCount_.fetch_add(1);
}

std::optional<KXBMFakeDevice::Played> KXBMFakeDevice::lastPlayed() const {
    std::lock_guard guard(lock_);
    return played_;
}
