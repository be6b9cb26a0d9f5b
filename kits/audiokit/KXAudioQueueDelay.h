#pragma once
// Delays a stream of buffer lists by a number of seconds, keeping a history of the recent
// past (up to the maximum delay) so that a raised delay is refilled at once. Holds references,
// copies no audio. Counters change together with their array, under its lock.

#include <atomic>
#include <mutex>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"

class KXAudioQueueDelay : public Object {
public:
    static Ref<KXAudioQueueDelay> make();

    void pushBufferToQueue(const Ref<KXAudioBufferList>& buffer);
    Ref<KXAudioBufferList> pullBufferFromQueue();
    void clearAudioQueue();
    std::vector<Ref<KXAudioBufferList>> createMaxBufferQueueCopy() const;
    void refreshDelayQueue();

    double delayInSeconds() const { return delay_.load(); }
    void setDelayInSeconds(double s) { delay_.store(s); }
    void adjustDelayInSecondsTo(double s);
    double maxDelayInSeconds() const { return maxDelay_.load(); }
    void setMaxDelayInSeconds(double s) { maxDelay_.store(s); }
    double expectedSampleRate() const { return expectedRate_.load(); }
    uint32_t samplesInBuffer() const;
    uint32_t samplesInMaxBuffer() const;
    size_t delayLineCount() const;

protected:
    KXAudioQueueDelay() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lineLock_, historyLock_;
    std::vector<Ref<KXAudioBufferList>> line_, history_;  // oldest first
    uint32_t samplesInBuffer_ = 0, samplesInMaxBuffer_ = 0;
    std::atomic<double> delay_{0.0}, maxDelay_{5.0}, expectedRate_{0.0};
};
