#pragma once
// A fixed set of threads that run the chunks of one frame at a time and return when all are
// done. One instance may be shared by several movies: calls are serialised per batch.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace hap {

class ChunkWorkers {
public:
    // threads <= 0: one per core, at most 8.
    explicit ChunkWorkers(int threads = 0);
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    int threadCount() const { return int(threads_.size()); }
    // Runs task(i) for i in [0, count) on the workers and the calling thread; returns when all
    // have finished. Tasks must not throw.
    void run(size_t count, const std::function<void(size_t)>& task);

    // The process-wide pool the decoders share.
    static ChunkWorkers& shared();

private:
    void workerLoop();
    void drain(std::unique_lock<std::mutex>& lock);

    std::mutex batchLock_;  // one batch at a time
    std::mutex lock_;
    std::condition_variable wake_, done_;
    const std::function<void(size_t)>* task_ = nullptr;
    size_t count_ = 0, next_ = 0, finished_ = 0;
    uint64_t generation_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace hap
