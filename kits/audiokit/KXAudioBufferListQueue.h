#pragma once
// A first-in, first-out queue of at most three buffer lists; a push into a full queue is dropped.

#include <mutex>
#include <vector>

#include "kits/audiokit/KXAudioBufferList.h"

class KXAudioBufferListQueue : public Object {
public:
    static Ref<KXAudioBufferListQueue> make();
    void pushBufferToQueue(const Ref<KXAudioBufferList>& buffer);
    Ref<KXAudioBufferList> pullBufferFromQueue();
    void clearAudioQueue();
    std::vector<Ref<KXAudioBufferList>> createMaxBufferQueueCopy() const;

protected:
    KXAudioBufferListQueue() = default;
    friend struct ::ObjectFactory;

private:
    mutable std::mutex lock_;
    std::vector<Ref<KXAudioBufferList>> queue_;
    int32_t maxBuffers_ = 3;
};
