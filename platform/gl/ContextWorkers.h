#pragma once
// Worker threads that each own a GL context of the share group, made on the worker's own thread
// the first time it takes a job, never bound anywhere else, and destroyed on that thread when
// the pool ends. A caller hands a batch of jobs and waits: each job runs on a worker with that
// worker's context bound, and the worker finishes the context's commands (glFinish) before the
// job counts as done, so what the jobs drew or uploaded is complete for any other context of
// the group when run() returns. One batch runs at a time.

#include <cstddef>
#include <functional>

#include "platform/basics/KXWorkerGroup.h"
#include "platform/gl/Context.h"

namespace gl {

class ContextWorkers {
public:
    // threads <= 0: one per CPU the process may use, at most 8. The workers' contexts share
    // with shareWith (nullptr: the root).
    explicit ContextWorkers(const Ref<Context>& shareWith, int threads = 0);
    // Lets a running batch finish, then joins the workers. Not from a job.
    ~ContextWorkers();
    ContextWorkers(const ContextWorkers&) = delete;
    ContextWorkers& operator=(const ContextWorkers&) = delete;

    size_t threadCount() const { return group_->workerCount(); }
    // Runs job(i) for i in [0, count) and returns when all have finished. A job whose worker
    // has no context (none could be made, or the process is exiting) runs with none bound.
    // Jobs must not throw nor call run() of the same pool.
    void run(size_t count, const std::function<void(size_t)>& job);

private:
    Ref<Context> shareWith_;
    Ref<KXWorkerGroup> group_;
};

}  // namespace gl
