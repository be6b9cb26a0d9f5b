#pragma once
// The threads that run the chunks of one frame at a time and return when all are done: a
// worker group whose caller decodes chunks beside its workers. One instance may be shared by
// several movies: calls are serialised per batch.

#include <cstddef>
#include <functional>

#include "platform/basics/KXWorkerGroup.h"

namespace hap {

class ChunkWorkers {
public:
    // threads <= 0: one per CPU the process may use, at most 8.
    explicit ChunkWorkers(int threads = 0);
    ~ChunkWorkers();
    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    int threadCount() const { return int(group_->workerCount()); }
    // Runs task(i) for i in [0, count) on the workers and the calling thread; returns when all
    // have finished. Tasks must not throw.
    void run(size_t count, const std::function<void(size_t)>& task) {
        group_->run(count, task, KXWorkerGroup::Caller::TakesJobs);
    }

    // The process-wide pool the decoders share.
    static ChunkWorkers& shared();

private:
    Ref<KXWorkerGroup> group_;
};

}  // namespace hap
