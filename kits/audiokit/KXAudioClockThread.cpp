/*
 * Turns elapsed time into a count of samples that moves in whole steps. start() anchors the count
 * at 0 and reports it, then each update() compares rate times elapsed time with the count and
 * tells the delegate about every step it takes. propertyLock_ guards the settings and is released
 * before the delegate is called, so the delegate may use the accessors.
 */
#include "kits/audiokit/KXAudioClockThread.h"

#include <chrono>
#include <cmath>

#include "kits/audiokit/KXAudioNode.h"

KXAudioClockThread::KXAudioClockThread()
    : timeSource_(
          [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }),
      samplesPerUpdate_(KXAudioNode::preferredBufferSampleCount()) {}

Ref<KXAudioClockThread> KXAudioClockThread::make() {
    auto c = makeObject<KXAudioClockThread>();
    WeakRef<KXAudioClockThread> weak = c;
    // The loop gets a weak reference, so it doesn't keep the clock that owns it alive.
    c->threadLoop_ = KXThreadLoop::initWithTimeInterval(0.01, weak, [](KXAudioClockThread& self) { self.update(); });
    return c;
}

void KXAudioClockThread::setTimeSource(TimeSource source, bool runThreadLoop) {
    std::lock_guard guard(propertyLock_);
    // An empty source keeps the current one. startTime_ still comes from the old source, so call
    // start() or reset() afterwards to anchor the new one.
    if (source) timeSource_ = std::move(source);
    runThreadLoop_ = runThreadLoop;
}

void KXAudioClockThread::start() {
    Ref<KXAudioClockThreadDelegate> d;
    bool loop;
    {
        std::lock_guard guard(propertyLock_);
        sampleTime_.store(0);
        startTime_ = now();
        d = delegate_;
        loop = runThreadLoop_;
    }
    if (d) d->clockThreadDidAdvanceToTime(this, 0);
    running_.store(true);
    if (loop) threadLoop_->start();
}

void KXAudioClockThread::stop() {
    // The count stays where it is, and update() doesn't look at running_, so a direct call still
    // advances the clock.
    running_.store(false);
    threadLoop_->stop();
}

void KXAudioClockThread::reset() {
    // Anchors the clock again like start(), but without telling the delegate.
    std::lock_guard guard(propertyLock_);
    sampleTime_.store(0);
    startTime_ = now();
}

void KXAudioClockThread::update() {
    // A tick from a second thread is dropped while one is in progress. The mutex is recursive, so
    // a delegate may call update() from its callback.
    std::unique_lock tick(lock_, std::try_to_lock);
    if (!tick.owns_lock()) return;
    double t, r, s;
    Ref<KXAudioClockThreadDelegate> d;
    {
        std::lock_guard guard(propertyLock_);
        t = now() - startTime_;
        r = sampleRate_;
        s = std::floor(samplesPerUpdate_);
        d = delegate_;
    }
    // A step below one sample floors to 0 and would never move the count.
    if (s <= 0 || r <= 0) return;
    const double tickStart = now();
    // At 48000 Hz and 1024 samples, 0.05 s is 2400 samples, so the count goes to 1024 and 2048 and
    // stops before 3072.
    while (r * t > sampleTime_.load() + s) {
        double next = sampleTime_.load() + s;
        sampleTime_.store(next);
        if (d) d->clockThreadDidAdvanceToTime(this, next);
        // Once catching up has taken longer than one step lasts, about 0.021 s in that example,
        // the remaining steps wait for the next tick.
        if (now() - tickStart > s / r) break;
    }
}

double KXAudioClockThread::sampleTime() const { return sampleTime_.load(); }

double KXAudioClockThread::sampleRate() const {
    std::lock_guard guard(propertyLock_);
    return sampleRate_;
}

void KXAudioClockThread::setSampleRate(double rate) {
    std::lock_guard guard(propertyLock_);
    // The new rate applies to all the time since start. Halving it after one second holds the
    // count still for about another second.
    sampleRate_ = rate;
}

uint32_t KXAudioClockThread::samplesPerUpdate() const {
    std::lock_guard guard(propertyLock_);
    return static_cast<uint32_t>(samplesPerUpdate_);
}

void KXAudioClockThread::setSamplesPerUpdate(double samples) {
    std::lock_guard guard(propertyLock_);
    samplesPerUpdate_ = samples;
}

Ref<KXAudioClockThreadDelegate> KXAudioClockThread::delegate() const {
    std::lock_guard guard(propertyLock_);
    return delegate_;
}

void KXAudioClockThread::setDelegate(const Ref<KXAudioClockThreadDelegate>& d) {
    std::lock_guard guard(propertyLock_);
    delegate_ = d;
}

bool KXAudioClockThread::isRunning() const { return running_.load(); }

void KXAudioClockThread::prepareToBeDeleted() {
    if (objectDeleted()) return;
    // Waits without holding propertyLock_, because a tick in progress needs that lock to finish.
    threadLoop_->stopAndWaitUntilDone();
    {
        std::lock_guard guard(propertyLock_);
        delegate_.reset();
    }
    Object::prepareToBeDeleted();
}
