/*
 * Turns a time in seconds into MIDI timecode messages and paces them to one destination from a
 * thread of its own. The control methods only change the base time, the start stamp and two flags,
 * under one lock. run() watches these: a start stamp it has not seen makes it send a full frame,
 * after which quarter frames fall due at fixed steps from that stamp. The lock is released around
 * each send, so the state is read again afterwards.
 */
#include "app/plugins/timecode/MTCClock.h"

#include <cmath>

#include "app/audio/LTCTimecode.h"
#include "platform/basics/ThreadPriority.h"

namespace {
bool dropFrame(int64_t format) { return format == 2 || format == 5; }
// The two-bit rate field of the messages. It has no code for 29.97 without drop, so format 4
// shares 3 with 30 fps.
int rateCode(int64_t format) {
    switch (format) {
        case 0: return 0;
        case 1: return 1;
        case 2:
        case 5: return 2;
        default: return 3;
    }
}
ltctime::Label labelAt(double seconds, int64_t format) {
    // Drop-frame labels follow the drop rule at 29.97; the others count whole frames.
    const double labelRate = dropFrame(format) ? 29.97 : format == 0 ? 24 : format == 1 ? 25 : 30;
    const double runRate = MTCClock::runRate(format);
    // At format 4 the frames run slower than the 30 the label counts: 3600 s becomes 3596.4 label
    // seconds. Formats 0, 1 and 3 have equal rates and pass unscaled.
    if (!dropFrame(format) && runRate != labelRate) seconds = seconds * runRate / labelRate;
    return ltctime::secondsToLabel(std::max(0.0, seconds), labelRate);
}
}  // namespace

double MTCClock::runRate(int64_t format) {
    switch (format) {
        case 0: return 24;
        case 1: return 25;
        case 2:
        case 4:
        case 5: return 30000.0 / 1001.0;
        default: return 30;
    }
}

std::vector<uint8_t> MTCClock::fullFrameMessage(double seconds, int64_t format) {
    const ltctime::Label l = labelAt(seconds, format);
    return {0xF0,
            0x7F,
            0x7F,
            0x01,
            0x01,
            uint8_t((rateCode(format) << 5) | (l.hours & 0x1F)),
            uint8_t(l.minutes & 0x3F),
            uint8_t(l.seconds & 0x3F),
            uint8_t(l.frame & 0x1F),
            0xF7};
}

// The label is sent as eight nibbles, low part first: frame 29 goes out as 13 in piece 0 and 1 in
// piece 1. The pieces only add up to one label if the whole set is built from the same time.
std::vector<uint8_t> MTCClock::quarterFrameMessage(double seconds, int64_t format, int piece) {
    const ltctime::Label l = labelAt(seconds, format);
    int nibble = 0;
    switch (piece & 7) {
        case 0: nibble = l.frame & 0x0F; break;
        case 1: nibble = (l.frame >> 4) & 1; break;
        case 2: nibble = l.seconds & 0x0F; break;
        case 3: nibble = (l.seconds >> 4) & 3; break;
        case 4: nibble = l.minutes & 0x0F; break;
        case 5: nibble = (l.minutes >> 4) & 3; break;
        case 6: nibble = l.hours & 0x0F; break;
        default: nibble = ((l.hours >> 4) & 1) | (rateCode(format) << 1); break;
    }
    return {0xF1, uint8_t(((piece & 7) << 4) | nibble)};
}

Ref<MTCClock> MTCClock::make(int64_t format, const Ref<MIDIOutput>& destination) {
    return makeObject<MTCClock>(format >= 0 && format <= 5 ? format : 3, destination);
}

MTCClock::MTCClock(int64_t format, Ref<MIDIOutput> destination)
    : format_(format), destination_(std::move(destination)) {}

MTCClock::~MTCClock() { prepareToBeDeleted(); }

void MTCClock::prepareToBeDeleted() {
    {
        // Set under the lock, so the thread cannot test the flag and then miss the wake-up.
        std::lock_guard guard(lock_);
        quit_ = true;
        running_ = false;
    }
    wake_.notify_all();
    // A thread cannot join itself. After a join the thread is no longer joinable, so the
    // destructor's second call passes through.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    if (!objectDeleted()) Object::prepareToBeDeleted();
}

// The caller holds lock_.
double MTCClock::currentTimeLocked() const {
    if (!running_) return baseTime_;
    return baseTime_ + std::chrono::duration<double>(Clock::now() - startedAt_).count();
}

double MTCClock::currentTime() const {
    std::lock_guard guard(lock_);
    return currentTimeLocked();
}

bool MTCClock::running() const {
    std::lock_guard guard(lock_);
    return running_;
}

void MTCClock::setCurrentTime(double seconds) {
    if (!std::isfinite(seconds)) return;
    std::lock_guard guard(lock_);
    baseTime_ = std::max(0.0, seconds);
    // A new stamp restarts the count from the new time and, while running, makes run() send
    // another full frame.
    startedAt_ = Clock::now();
}

void MTCClock::start() {
    {
        std::lock_guard guard(lock_);
        if (quit_ || running_) return;
        running_ = true;
        startedAt_ = Clock::now();
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void MTCClock::stop() {
    std::lock_guard guard(lock_);
    if (!running_) return;
    // Folds in the time run so far before the flag drops: base 10 after 2.5 s becomes 12.5, where
    // the next start resumes.
    baseTime_ = currentTimeLocked();
    running_ = false;
}

void MTCClock::run() {
    threadpriority::normal();
    const double quarter = 1.0 / (4.0 * runRate(format_));
    std::unique_lock guard(lock_);
    Clock::time_point started;
    int64_t next = 0;
    while (!quit_) {
        if (!running_) {
            wake_.wait(guard, [&] { return quit_ || running_; });
            continue;
        }
        // Every start sends a full frame, then quarter frames counted from the start: piece 0
        // at the start and at every even frame after, naming that frame. A thread that fell
        // behind picks up at the current set.
        if (startedAt_ != started) {
            started = startedAt_;
            next = 0;
            const double at = baseTime_;
            guard.unlock();
            if (destination_) destination_->sendBytes(fullFrameMessage(at, format_));
            guard.lock();
            continue;
        }
        const double base = baseTime_;
        const double behind = std::chrono::duration<double>(Clock::now() - started).count() / quarter - double(next);
        // Skips whole sets only, so the piece order holds: 19.4 quarters behind moves next on by
        // 16.
        if (behind > 8) next += int64_t(behind) / 8 * 8;
        const auto due = started + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(double(next) * quarter));
        if (wake_.wait_until(guard, due, [&] { return quit_ || !running_ || startedAt_ != started; })) continue;
        // At 25 fps from 0, next = 13 is piece 5 of the set begun at quarter 8, so it is built for
        // 0.085 s, frame 2.
        const int piece = int(next % 8);
        // Half a quarter into the frame, so rounding never names the one before.
        const double setTime = base + (double(next - piece) + 0.5) * quarter;
        ++next;
        guard.unlock();
        if (destination_) destination_->sendBytes(quarterFrameMessage(setTime, format_, piece));
        guard.lock();
    }
}
