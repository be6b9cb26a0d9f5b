#include "platform/hap/ChunkWorkers.h"

#include <algorithm>

namespace hap {

ChunkWorkers::ChunkWorkers(int threads) {
    if (threads <= 0) threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { workerLoop(); });
}

ChunkWorkers::~ChunkWorkers() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

ChunkWorkers& ChunkWorkers::shared() {
    static ChunkWorkers workers;
    return workers;
}

void ChunkWorkers::drain(std::unique_lock<std::mutex>& lock) {
    while (task_ && next_ < count_) {
        size_t i = next_++;
        const std::function<void(size_t)>* task = task_;
        lock.unlock();
        (*task)(i);
        lock.lock();
        if (++finished_ == count_) done_.notify_all();
    }
}

void ChunkWorkers::workerLoop() {
    std::unique_lock<std::mutex> lock(lock_);
    uint64_t seen = generation_;
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        drain(lock);
    }
}

void ChunkWorkers::run(size_t count, const std::function<void(size_t)>& task) {
    if (count == 0) return;
    if (count == 1 || threads_.empty()) {
        for (size_t i = 0; i < count; ++i) task(i);
        return;
    }
    std::lock_guard<std::mutex> batch(batchLock_);
    std::unique_lock<std::mutex> lock(lock_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    ++generation_;
    wake_.notify_all();
    drain(lock);
    done_.wait(lock, [&] { return finished_ == count_; });
    task_ = nullptr;
}

}  // namespace hap
