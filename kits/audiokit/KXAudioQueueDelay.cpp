/*
 * Feeds each pushed buffer to a history and, while there is room, to a delay line from which pulls
 * take the oldest. The two have separate locks that are never held together. Pushes set the
 * expected rate that pulls use to turn frame counts into seconds. refreshDelayQueue rebuilds the
 * line from the history.
 */
#include "kits/audiokit/KXAudioQueueDelay.h"

#include <algorithm>

Ref<KXAudioQueueDelay> KXAudioQueueDelay::make() { return makeObject<KXAudioQueueDelay>(); }

void KXAudioQueueDelay::pushBufferToQueue(const Ref<KXAudioBufferList>& b) {
    if (objectDeleted() || !b) return;
    const double rate = b->sampleRate();
    const uint32_t n = b->numberOfSamplesPerChannel();
    expectedRate_.store(rate);
    if (rate <= 0) return;
    {
        std::lock_guard guard(historyLock_);
        // At 48000 Hz, a 5 second maximum and 4800-frame buffers, the history grows to 51 buffers
        // (5.1 s); from then on each push drops the oldest and adds one.
        if (samplesInMaxBuffer_ / rate > maxDelay_.load() && !history_.empty()) {
            samplesInMaxBuffer_ -= history_.front()->numberOfSamplesPerChannel();
            history_.erase(history_.begin());
        }
        history_.push_back(b);
        samplesInMaxBuffer_ += n;
    }
    const double delay = delay_.load();
    std::lock_guard guard(lineLock_);
    // The test comes before adding, so the line may pass the delay by one buffer: at 48000 Hz and
    // 0.5 s, 4800-frame buffers stop at 11, or 52800 frames.
    if (delay != 0 && samplesInBuffer_ / rate <= delay) {
        line_.push_back(b);
        samplesInBuffer_ += n;
    }
}

Ref<KXAudioBufferList> KXAudioQueueDelay::pullBufferFromQueue() {
    const double rate = expectedRate_.load(), delay = delay_.load();
    // The rate is 0 before the first push and after a clear, so this also prevents a division by
    // zero.
    if (rate == 0 || delay <= 0) return nullptr;
    std::lock_guard guard(lineLock_);
    // Gives nothing until the line holds the full delay, so the reader stays that far behind.
    if (samplesInBuffer_ / rate < delay || line_.empty()) return nullptr;
    Ref<KXAudioBufferList> b = line_.front();
    line_.erase(line_.begin());
    samplesInBuffer_ -= b->numberOfSamplesPerChannel();
    return b;
}

void KXAudioQueueDelay::clearAudioQueue() {
    {
        std::lock_guard guard(lineLock_);
        line_.clear();
        samplesInBuffer_ = 0;
    }
    {
        std::lock_guard guard(historyLock_);
        history_.clear();
        samplesInMaxBuffer_ = 0;
    }
    expectedRate_.store(0);
}

std::vector<Ref<KXAudioBufferList>> KXAudioQueueDelay::createMaxBufferQueueCopy() const {
    std::lock_guard guard(historyLock_);
    return history_;
}

void KXAudioQueueDelay::refreshDelayQueue() {
    auto snapshot = createMaxBufferQueueCopy();
    std::vector<Ref<KXAudioBufferList>> taken;
    uint32_t takenFrames = 0, seen = 0;
    const double delay = delay_.load();
    if (delay > 0) {
        // Walks from newest to oldest until the delay is covered, inserting at the front to keep
        // the line oldest first. For 0.5 s at 48000 Hz it takes five 4800-frame buffers.
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            const uint32_t n = (*it)->numberOfSamplesPerChannel();
            seen += n;
            if (seen == 0) continue;
            // Counted at the buffers' own rate.
            const double rate = (*it)->sampleRate() > 0 ? (*it)->sampleRate() : 48000.0;
            if (takenFrames / rate < delay) {
                taken.insert(taken.begin(), *it);
                takenFrames += n;
            }
        }
    }
    std::lock_guard guard(lineLock_);
    line_ = std::move(taken);
    samplesInBuffer_ = delay > 0 ? takenFrames : 0;
}

// setDelayInSeconds alone leaves the line as it is; this also refills it from the history.
void KXAudioQueueDelay::adjustDelayInSecondsTo(double s) {
    setDelayInSeconds(s);
    refreshDelayQueue();
}

uint32_t KXAudioQueueDelay::samplesInBuffer() const {
    std::lock_guard guard(lineLock_);
    return samplesInBuffer_;
}

uint32_t KXAudioQueueDelay::samplesInMaxBuffer() const {
    std::lock_guard guard(historyLock_);
    return samplesInMaxBuffer_;
}

size_t KXAudioQueueDelay::delayLineCount() const {
    std::lock_guard guard(lineLock_);
    return line_.size();
}
