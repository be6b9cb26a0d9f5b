/*
 * Shares out a batch by index: run() publishes the job and its counters under lock_, wakes the
 * workers and waits on finished_. Workers, and the caller if it takes jobs, claim indexes in
 * takeJobs() and run them unlocked. Where both locks are needed, runLock_ is taken before lock_.
 */
#include "platform/basics/KXWorkerGroup.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <ctime>

Ref<KXWorkerGroup> KXWorkerGroup::initWithCount(size_t count) { return makeObject<KXWorkerGroup>(count); }

unsigned KXWorkerGroup::usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return unsigned(std::max(1, CPU_COUNT(&set)));
    // hardware_concurrency() may answer 0 when the number is unknown, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

KXWorkerGroup::KXWorkerGroup(size_t count) {
    workers_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        workers_.emplace_back([this] { work(); });
        if (clockid_t clock; pthread_getcpuclockid(workers_.back().native_handle(), &clock) == 0)
            clocks_.push_back(clock);
    }
}

size_t KXWorkerGroup::workerCount() const {
    std::lock_guard g(lock_);
    return stopping_ ? 0 : workers_.size();
}

double KXWorkerGroup::cpuSeconds() const {
    std::lock_guard g(lock_);
    double seconds = 0;
    for (clockid_t clock : clocks_)
        if (timespec used{}; clock_gettime(clock, &used) == 0)
            seconds += double(used.tv_sec) + double(used.tv_nsec) / 1e9;
    return seconds;
}

void KXWorkerGroup::run(size_t count, const std::function<void(size_t)>& job, Caller caller) {
    if (count == 0) return;
    if (count == 1 && caller == Caller::TakesJobs) {
        job(0);
        return;
    }
    std::lock_guard batch(runLock_);
    std::unique_lock g(lock_);
    if (stopping_ || workers_.empty()) {
        g.unlock();
        for (size_t i = 0; i < count; ++i) job(i);
        return;
    }
    // A plain pointer is enough, since run() does not return before the last job has finished with
    // it.
    job_ = &job;
    count_ = count;
    next_ = 0;
    unfinished_ = count;
    wake_.notify_all();
    if (caller == Caller::TakesJobs) takeJobs(g);
    finished_.wait(g, [&] { return unfinished_ == 0; });
    job_ = nullptr;
    count_ = 0;
}

void KXWorkerGroup::takeJobs(std::unique_lock<std::mutex>& g) {
    while (next_ < count_) {
        const size_t index = next_++;
        const std::function<void(size_t)>& job = *job_;
        g.unlock();
        job(index);
        g.lock();
        // Claimed is not finished: with 3 jobs, next_ reaches 3 when the last one is handed out,
        // while unfinished_ may still be 2. The caller therefore waits on unfinished_.
        if (--unfinished_ == 0) finished_.notify_all();
    }
}

void KXWorkerGroup::work() {
    std::unique_lock g(lock_);
    for (;;) {
        wake_.wait(g, [&] { return stopping_ || next_ < count_; });
        if (next_ >= count_) return;  // stopping, and no batch left to finish
        takeJobs(g);
    }
}

void KXWorkerGroup::prepareToBeDeleted() {
    if (objectDeleted()) return;
    Object::prepareToBeDeleted();
    std::vector<std::thread> workers;
    {
        std::lock_guard batch(runLock_);  // a running batch finishes first
        std::lock_guard g(lock_);
        stopping_ = true;
        // Swapped out so the joins happen without lock_, which the workers need to wake and leave.
        // The clocks go first, as they mean nothing once their threads are joined.
        workers.swap(workers_);
        clocks_.clear();
    }
    wake_.notify_all();
    for (auto& t : workers) t.join();
}
