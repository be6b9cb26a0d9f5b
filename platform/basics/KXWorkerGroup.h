#pragma once
// A fixed group of worker threads, made once, that a caller hands a batch of independent jobs
// and waits on while they run (or takes jobs of beside them). The threads are joined in
// prepareToBeDeleted; from then on (and in a group of no workers) run() does the jobs itself on
// the calling thread. The slider render pass and the Hap decoders' chunk workers use it.

#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class KXWorkerGroup : public Object {
public:
    static Ref<KXWorkerGroup> initWithCount(size_t count);
    // The CPUs this process may run on (its affinity mask), at least 1: a process pinned to
    // fewer cores than the machine has gains nothing from more workers than that.
    static unsigned usableCpuCount();

    // Whether the calling thread of run() waits for the workers or takes jobs beside them (then
    // a batch starts without waiting for a worker to wake, and the caller's core works too).
    enum class Caller { Waits, TakesJobs };
    // Runs job(0) .. job(count - 1), each once, and returns when all of them have finished.
    // One batch runs at a time; a job must not call run() of its own group.
    void run(size_t count, const std::function<void(size_t)>& job, Caller caller = Caller::Waits);
    size_t workerCount() const;
    // The CPU time the workers have used so far, in seconds (0 once they are joined).
    double cpuSeconds() const;

    void prepareToBeDeleted() override;  // lets a running batch finish, then joins the workers (not from a job)

protected:
    explicit KXWorkerGroup(size_t count);
    friend struct ::ObjectFactory;

private:
    void work();
    // Runs the batch's jobs that are left, one at a time (lock_ held between them).
    void takeJobs(std::unique_lock<std::mutex>& g);

    std::mutex runLock_;  // one batch at a time
    mutable std::mutex lock_;
    std::condition_variable wake_, finished_;
    const std::function<void(size_t)>* job_ = nullptr;
    size_t count_ = 0, next_ = 0, unfinished_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    std::vector<clockid_t> clocks_;  // the workers' CPU clocks
};
