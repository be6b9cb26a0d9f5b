#pragma once
// An operation queue: operations run one per worker thread, at most maxConcurrent at once, in
// the order they were added; suspend() holds back operations that have not started.
// Operations are cancelled by flag; a cancelled one that has not started is dropped.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/Object.h"

class KXOperation : public Object {
public:
    virtual void main() = 0;
    virtual void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const { return finished_.load(); }
    // Taken by a worker: from then on its main() may already be past what a caller changes.
    bool hasStarted() const { return started_.load(); }
    // Whether operationCount counts it: a running one may have ended its work before its worker
    // lets it go.
    virtual bool holdsWork() const { return true; }

protected:
    KXOperation() = default;

private:
    friend class KXOperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> started_{false};
};

// An operation that runs a function.
class KXBlockOperation : public KXOperation {
public:
    // onCancel runs when the operation is cancelled (it may then never run).
    static Ref<KXBlockOperation> make(std::function<void()> fn, std::function<void()> onCancel = {}) {
        auto op = makeObject<KXBlockOperation>();
        op->fn_ = std::move(fn);
        op->onCancel_ = std::move(onCancel);
        return op;
    }
    void main() override {
        if (fn_) fn_();
    }
    void cancel() override {
        KXOperation::cancel();
        if (onCancel_) onCancel_();
    }

protected:
    KXBlockOperation() = default;
    friend struct ::ObjectFactory;

private:
    std::function<void()> fn_, onCancel_;
};

class KXOperationQueue : public Object {
public:
    static Ref<KXOperationQueue> initWithMaxConcurrent(int maxConcurrent);

    void addOperation(const Ref<KXOperation>& op);
    // The queued and running operations.
    std::vector<Ref<KXOperation>> operations() const;
    // operations().size(), without copying them.
    size_t operationCount() const;
    void cancelAllOperations();
    void setSuspended(bool suspended);
    bool isSuspended() const;
    // Blocks until nothing is queued or running (tests and teardown).
    void waitUntilAllOperationsAreFinished();
    int maxConcurrent() const { return maxConcurrent_; }
    // Runs on the worker that finished the last operation of a run, once nothing is queued or
    // running (after waiters are woken), outside the queue's lock.
    void setDrainedHandler(std::function<void()> handler);

    void prepareToBeDeleted() override;
    ~KXOperationQueue() override;

protected:
    explicit KXOperationQueue(int maxConcurrent) : maxConcurrent_(maxConcurrent) {}
    friend struct ::ObjectFactory;

private:
    void workerLoop();

    const int maxConcurrent_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Ref<KXOperation>> pending_;
    std::vector<Ref<KXOperation>> running_;
    std::vector<std::thread> workers_;
    int idleWorkers_ = 0;
    bool suspended_ = false;
    bool stopping_ = false;
    std::function<void()> drained_;
    // An operation ran since the drained handler last ran: the worker that finds the queue
    // empty first runs it, once per run.
    bool ranSinceDrained_ = false;
};
