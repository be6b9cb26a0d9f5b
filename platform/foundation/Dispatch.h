#pragma once
// Queues in the manner of the original's dispatch library: serial named queues, a global
// concurrent pool, the main queue (drained by the application's event loop, or by
// runMainQueueUntil in tests) and delayed blocks.

#include <chrono>
#include <functional>
#include <string>

#include "platform/foundation/Object.h"

namespace dispatch {
using Block = std::function<void()>;

class Queue : public Object {
public:
    // A serial queue with its own worker thread (started lazily). Teardown runs the blocks
    // already queued, then joins the worker (or lets it finish alone when torn down on it).
    static Ref<Queue> createSerial(const std::string& label);

    virtual void async(Block block) = 0;
    // Runs the block on the queue and waits for it. Called on the queue itself, or from a block
    // that queue is waiting for in sync(), runs it inline instead of deadlocking.
    virtual void sync(Block block) = 0;
    virtual bool isCurrent() const = 0;
    const std::string& label() const { return label_; }

protected:
    explicit Queue(std::string label) : label_(std::move(label)) {}

private:
    std::string label_;
};

// The main queue: blocks run on the main thread, in order.
Ref<Queue> main();
// The global concurrent queue: blocks run on a pool of worker threads.
Ref<Queue> global();

void async(const Ref<Queue>& queue, Block block);
// Queues block on queue once seconds have passed (one timer thread serves every queue).
void after(double seconds, const Ref<Queue>& queue, Block block);

// Runs work(i) for every i below count, on the calling thread and on at most helpers workers of
// the global pool at once, and returns once every call has returned. The caller takes its share
// however busy the pool is, so this never waits on a worker that has not started. work must not
// throw, and must be safe to run on several threads at once.
void apply(size_t count, unsigned helpers, const std::function<void(size_t)>& work);

// The main thread is the thread that loaded this library (the process's first thread).
bool isMainThread();
// Runs block on the main thread: inline when already there, else queued and waited for.
void syncMain(Block block);
// Runs block on the main thread: inline when already there, else queued.
void asyncMainOrNow(Block block);

// Event-loop integration: the waker is called (on any thread, outside every queue lock) for
// each block queued on the main queue, and once when it is installed while work is waiting,
// so the event loop can schedule drainMainQueue() on the main thread. It may coalesce calls.
void setMainQueueWaker(std::function<void()> waker);
// Runs the blocks queued on the main queue so far, in order (a nested drain from inside a
// block carries on with the next ones); main thread only. Answers how many ran.
size_t drainMainQueue();
// Drains the main queue until pred() is true or the timeout passes; answers pred(). Off the
// main thread it only waits for pred().
bool runMainQueueUntil(const std::function<bool()>& pred, double timeoutSeconds);
}  // namespace dispatch
