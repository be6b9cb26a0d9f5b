/*
 * Holds a short backlog of buffer lists behind one mutex: pushes append at the back, pulls take
 * from the front, and both return without waiting for room or data.
 */
#include "kits/audiokit/KXAudioBufferListQueue.h"

Ref<KXAudioBufferListQueue> KXAudioBufferListQueue::make() { return makeObject<KXAudioBufferListQueue>(); }

void KXAudioBufferListQueue::pushBufferToQueue(const Ref<KXAudioBufferList>& b) {
    if (objectDeleted() || !b) return;
    std::lock_guard guard(lock_);
    // With three lists waiting, a fourth is discarded and the older ones keep their places.
    if (queue_.size() < static_cast<size_t>(maxBuffers_)) queue_.push_back(b);
}

Ref<KXAudioBufferList> KXAudioBufferListQueue::pullBufferFromQueue() {
    std::lock_guard guard(lock_);
    if (queue_.empty()) return nullptr;
    Ref<KXAudioBufferList> b = queue_.front();
    queue_.erase(queue_.begin());
    return b;
}

void KXAudioBufferListQueue::clearAudioQueue() {
    std::lock_guard guard(lock_);
    queue_.clear();
}

std::vector<Ref<KXAudioBufferList>> KXAudioBufferListQueue::createMaxBufferQueueCopy() const {
    std::lock_guard guard(lock_);
    // Copied under the lock; the queue keeps its entries.
    return queue_;
}
