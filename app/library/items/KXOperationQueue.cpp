#include "app/library/items/KXOperationQueue.h"

#include <algorithm>
#include <utility>

Ref<KXOperationQueue> KXOperationQueue::initWithMaxConcurrent(int maxConcurrent) {
    return makeObject<KXOperationQueue>(std::max(1, maxConcurrent));
}

void KXOperationQueue::addOperation(const Ref<KXOperation>& op) {
    if (!op) return;
    bool waiting = false;
    {
        std::lock_guard lock(lock_);
        if (stopping_) return;
        pending_.push_back(op);
        if (idleWorkers_ == 0 && int(workers_.size()) < maxConcurrent_) workers_.emplace_back([this] { workerLoop(); });
        waiting = idleWorkers_ > 0 && !suspended_;
    }
    // After the lock, and only for a worker that waits while the queue runs: a busy one takes the
    // operation when it looks again, a resume wakes them all, and one woken under the lock would
    // only block on it.
    if (waiting) wake_.notify_one();
}

void KXOperationQueue::workerLoop() {
    std::unique_lock lock(lock_);
    for (;;) {
        ++idleWorkers_;
        wake_.wait(lock, [&] { return stopping_ || (!suspended_ && !pending_.empty()); });
        --idleWorkers_;
        if (stopping_) return;
        Ref<KXOperation> op = pending_.front();
        pending_.pop_front();
        if (op->isCancelled()) {
            op->finished_.store(true);
            lock.unlock();
            op.reset();  // outside the lock: a teardown may ask the queue for its operations
            lock.lock();
            if (pending_.empty() && running_.empty()) idle_.notify_all();
            continue;
        }
        op->started_.store(true);
        running_.push_back(op);
        ranSinceDrained_ = true;
        lock.unlock();
        op->main();
        op->finished_.store(true);
        lock.lock();
        std::erase(running_, op);
        lock.unlock();
        op.reset();  // the operation's teardown runs outside the queue's lock
        lock.lock();
        if (pending_.empty() && running_.empty()) {
            idle_.notify_all();
            // Two workers that finish together both find the queue empty; one handler call.
            if (std::function<void()> drained = std::exchange(ranSinceDrained_, false) ? drained_ : nullptr) {
                lock.unlock();
                drained();
                lock.lock();
            }
        }
    }
}

void KXOperationQueue::setDrainedHandler(std::function<void()> handler) {
    std::lock_guard lock(lock_);
    drained_ = std::move(handler);
}

std::vector<Ref<KXOperation>> KXOperationQueue::operations() const {
    std::lock_guard lock(lock_);
    std::vector<Ref<KXOperation>> ops(running_.begin(), running_.end());
    for (auto& op : pending_)
        if (!op->isCancelled()) ops.push_back(op);
    return ops;
}

size_t KXOperationQueue::operationCount() const {
    // Counted in place: a caller that asks for every change of a long queue copies nothing.
    std::lock_guard lock(lock_);
    const auto counts = [](const Ref<KXOperation>& op) { return !op->isCancelled() && op->holdsWork(); };
    return size_t(std::count_if(running_.begin(), running_.end(),
                                [](const Ref<KXOperation>& op) { return op->holdsWork(); })) +
           size_t(std::count_if(pending_.begin(), pending_.end(), counts));
}

void KXOperationQueue::cancelAllOperations() {
    for (auto& op : operations()) op->cancel();
}

void KXOperationQueue::setSuspended(bool suspended) {
    std::lock_guard lock(lock_);
    suspended_ = suspended;
    if (!suspended) wake_.notify_all();
    idle_.notify_all();
}

bool KXOperationQueue::isSuspended() const {
    std::lock_guard lock(lock_);
    return suspended_;
}

void KXOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(lock_);
    idle_.wait(lock, [&] { return running_.empty() && (pending_.empty() || suspended_); });
}

void KXOperationQueue::prepareToBeDeleted() {
    if (objectDeleted()) return;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        for (auto& op : pending_) op->cancel();
        workers.swap(workers_);
        wake_.notify_all();
    }
    for (auto& t : workers)
        if (t.joinable()) t.join();
    {
        std::lock_guard lock(lock_);
        pending_.clear();
    }
    Object::prepareToBeDeleted();
}

KXOperationQueue::~KXOperationQueue() {
    if (!objectDeleted()) KXOperationQueue::prepareToBeDeleted();
}
