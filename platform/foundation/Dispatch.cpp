#include "platform/foundation/Dispatch.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/DispatchTimer.h"
#include "platform/foundation/Hook.h"
#include "platform/foundation/Log.h"

namespace dispatch {
namespace {
using Clock = std::chrono::steady_clock;

// The queues a thread is inside: the one whose block it runs, and every queue waiting in
// sync() for that block (those may be re-entered inline without deadlock).
struct Context {
    const void* key;
    const Context* parent;
};
thread_local const Context* currentContext = nullptr;

const char mainKeyStorage = 0;
const void* const kMainKey = &mainKeyStorage;

bool inContext(const void* key) {
    for (const Context* c = currentContext; c; c = c->parent)
        if (c->key == key) return true;
    return false;
}

class ScopedContext {
public:
    ScopedContext(const void* key, const Context* parent) : node_{key, parent}, saved_(currentContext) {
        currentContext = &node_;
    }
    ~ScopedContext() { currentContext = saved_; }
    ScopedContext(const ScopedContext&) = delete;
    ScopedContext& operator=(const ScopedContext&) = delete;

private:
    Context node_;
    const Context* saved_;
};

struct Job {
    Block block;
    const Context* caller = nullptr;  // set for sync jobs: the waiting thread's context
};

void runJob(const void* key, Job& job) {
    ScopedContext scope(key, job.caller);
    job.block();
}

struct MainState {
    std::mutex m;
    std::condition_variable cv;  // work arrived, or a sync() the main thread waits for is done
    std::deque<Job> jobs;
    std::deque<Job> forWaitingMain;  // syncMain from a block the main thread is waiting for
    Hook<void()> waker{"dispatch::mainQueueWaker"};
};

MainState& mainState() {
    static auto* s = new MainState;
    return *s;
}
[[maybe_unused]] const bool kHooksMade = (mainState(), true);

// Waits under lock on cv until done(); a waiting main thread meanwhile runs the main-queue
// blocks that the work it waits for sends back to it.
template <class Done>
void waitRunningSentBack(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, bool onMain, Done done) {
    MainState& st = mainState();
    for (;;) {
        cv.wait(lock, [&] { return done() || (onMain && !st.forWaitingMain.empty()); });
        if (done()) return;
        Job back = std::move(st.forWaitingMain.front());
        st.forWaitingMain.pop_front();
        lock.unlock();
        runJob(kMainKey, back);
        back = Job();
        lock.lock();
    }
}

// Queues a job that runs block and waits until it has run. The caller's context travels with
// the job, so the block may sync back onto a queue the caller is inside. The main thread,
// while it waits, runs the main-queue blocks such a job sends back to it.
template <class Enqueue>
void runAndWait(Block block, Enqueue&& enqueue) {
    const bool onMain = isMainThread();
    MainState& st = mainState();
    std::mutex localLock;
    std::condition_variable localCv;
    std::mutex& m = onMain ? st.m : localLock;
    std::condition_variable& cv = onMain ? st.cv : localCv;
    bool done = false;
    Context mainNode{kMainKey, currentContext};
    Job job;
    job.caller = onMain ? &mainNode : currentContext;
    job.block = [&] {
        block();
        std::lock_guard guard(m);
        done = true;
        cv.notify_all();
    };
    enqueue(std::move(job));
    std::unique_lock lock(m);
    waitRunningSentBack(lock, cv, onMain, [&] { return done; });
}

Clock::duration toDuration(double seconds) {
    if (!(seconds > 0)) return Clock::duration::zero();  // also NaN
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// ---- serial queues and the global pool ----

// Worker threads over a queue of jobs: one for a serial queue (started lazily, joined at
// teardown), hardware_concurrency for the global pool (which lives as long as the process).
class WorkerQueue final : public Queue {
public:
    ~WorkerQueue() override {
        std::thread worker;
        {
            std::lock_guard guard(state_->m);
            state_->stopping = true;
            worker = std::move(serialThread_);
        }
        state_->cv.notify_all();
        if (!worker.joinable()) return;
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();  // the worker ends by itself once this block returns
        else
            worker.join();
    }

    void async(Block block) override {
        if (!block) return;
        push(Job{std::move(block), nullptr});
    }

    // A block run on behalf of a caller that waits for it: the queues that caller is inside
    // travel with it, as with sync().
    void asyncFor(Block block, const Context* caller) { push(Job{std::move(block), caller}); }

    void sync(Block block) override {
        if (!block) return;
        if (isCurrent()) {
            block();
            return;
        }
        runAndWait(std::move(block), [this](Job job) { push(std::move(job)); });
    }

    bool isCurrent() const override { return inContext(state_.get()); }

private:
    friend struct ::ObjectFactory;
    WorkerQueue(std::string label, bool serial)
        : Queue(std::move(label)), serial_(serial), state_(std::make_shared<State>()) {}

    struct State {
        std::mutex m;
        std::condition_variable cv;
        std::deque<Job> jobs;
        bool stopping = false;
        bool started = false;
    };

    void push(Job job) {
        {
            std::lock_guard guard(state_->m);
            state_->jobs.push_back(std::move(job));
            if (!state_->started) {
                state_->started = true;
                if (serial_) {
                    serialThread_ = std::thread(work, state_);
                    nameThread(serialThread_);
                } else {
                    unsigned n = std::max(1u, std::thread::hardware_concurrency());
                    for (unsigned i = 0; i < n; ++i) {
                        std::thread worker(work, state_);
                        nameThread(worker);
                        worker.detach();
                    }
                }
            }
        }
        state_->cv.notify_one();
    }

    // The queue's label names its threads in debuggers and /proc (at most 15 bytes there).
    void nameThread(std::thread& worker) const {
        pthread_setname_np(worker.native_handle(), label().substr(0, 15).c_str());
    }

    static void work(std::shared_ptr<State> st) {
        std::unique_lock lock(st->m);
        for (;;) {
            st->cv.wait(lock, [&] { return !st->jobs.empty() || st->stopping; });
            if (st->jobs.empty()) return;
            Job job = std::move(st->jobs.front());
            st->jobs.pop_front();
            lock.unlock();
            runJob(st.get(), job);
            job = Job();  // captures die on the worker, before the lock is taken again
            lock.lock();
        }
    }

    const bool serial_;
    std::shared_ptr<State> state_;
    std::thread serialThread_;  // guarded by state_->m
};

// ---- the main queue ----

void callWaker() { mainState().waker(); }

void pushMain(Job job) {
    MainState& st = mainState();
    {
        std::lock_guard guard(st.m);
        st.jobs.push_back(std::move(job));
    }
    st.cv.notify_all();
    callWaker();
}

class MainQueue final : public Queue {
public:
    void async(Block block) override {
        if (!block) return;
        pushMain(Job{std::move(block), nullptr});
    }

    void sync(Block block) override {
        if (!block) return;
        if (isCurrent()) {
            block();
            return;
        }
        if (inContext(kMainKey)) {
            // The main thread is blocked in a sync() waiting for this very call chain.
            runAndWait(std::move(block), [](Job job) {
                MainState& st = mainState();
                std::lock_guard guard(st.m);
                st.forWaitingMain.push_back(std::move(job));
                st.cv.notify_all();
            });
            return;
        }
        runAndWait(std::move(block), pushMain);
    }

    bool isCurrent() const override { return isMainThread(); }

private:
    friend struct ::ObjectFactory;
    MainQueue() : Queue("main") {}
};

// ---- the timer thread behind after() ----

class TimerThread {
public:
    void add(Clock::time_point when, Ref<Queue> queue, Block block) {
        {
            std::lock_guard guard(m_);
            entries_.push_back(Entry{when, nextSeq_++, std::move(queue), std::move(block)});
            std::push_heap(entries_.begin(), entries_.end(), later);
            if (!started_) {
                started_ = true;
                std::thread([this] { work(); }).detach();  // lives as long as the process
            }
        }
        cv_.notify_one();
    }

private:
    struct Entry {
        Clock::time_point when;
        uint64_t seq;  // keeps blocks due at the same time in the order they were added
        Ref<Queue> queue;
        Block block;
    };
    static bool later(const Entry& a, const Entry& b) { return a.when != b.when ? a.when > b.when : a.seq > b.seq; }

    void work() {
        std::unique_lock lock(m_);
        for (;;) {
            if (entries_.empty()) {
                cv_.wait(lock);
                continue;
            }
            Clock::time_point when = entries_.front().when;
            if (Clock::now() < when) {
                cv_.wait_until(lock, when);
                continue;
            }
            std::pop_heap(entries_.begin(), entries_.end(), later);
            Entry entry = std::move(entries_.back());
            entries_.pop_back();
            lock.unlock();
            entry.queue->async(std::move(entry.block));
            entry = Entry();
            lock.lock();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Entry> entries_;  // a min-heap on (when, seq)
    uint64_t nextSeq_ = 0;
    bool started_ = false;
};

TimerThread& timerThread() {
    static auto* t = new TimerThread;
    return *t;
}
}  // namespace

Ref<Queue> Queue::createSerial(const std::string& label) { return makeObject<WorkerQueue>(label, true); }

Ref<Queue> main() {
    static auto* q = new Ref<Queue>(makeObject<MainQueue>());
    return *q;
}

Ref<Queue> global() {
    static auto* q = new Ref<Queue>(makeObject<WorkerQueue>("global", false));
    return *q;
}

void async(const Ref<Queue>& queue, Block block) {
    if (!queue) {
        KXLog("err: dispatch to a null queue, block dropped");
        return;
    }
    queue->async(std::move(block));
}

void apply(size_t count, unsigned helpers, const std::function<void(size_t)>& work) {
    if (count == 0 || !work) return;
    helpers = unsigned(std::min<size_t>(helpers, count - 1));
    if (helpers == 0) {
        for (size_t i = 0; i < count; ++i) work(i);
        return;
    }
    // Shared with the helpers: one that starts after the last index was taken finds none left
    // and leaves without touching work, which may by then be gone. As in sync(), the helpers
    // carry the caller's queues, and a main thread that waits runs what they send back to it.
    const bool onMain = isMainThread();
    struct State {
        std::atomic<size_t> next{0};
        size_t count = 0;
        const std::function<void(size_t)>* work = nullptr;
        Context mainNode{kMainKey, nullptr};
        std::mutex ownLock;
        std::condition_variable ownCv;
        std::mutex* m = &ownLock;
        std::condition_variable* cv = &ownCv;
        size_t done = 0;  // guarded by *m
    };
    auto st = std::make_shared<State>();
    st->count = count;
    st->work = &work;
    st->mainNode.parent = currentContext;
    MainState& ms = mainState();
    if (onMain) {
        st->m = &ms.m;
        st->cv = &ms.cv;
    }
    const auto take = [](State& s) {
        size_t ran = 0;
        for (size_t i; (i = s.next.fetch_add(1)) < s.count; ++ran) (*s.work)(i);
        if (ran == 0) return;
        std::lock_guard guard(*s.m);
        s.done += ran;
        if (s.done == s.count) s.cv->notify_all();
    };
    auto* pool = static_cast<WorkerQueue*>(global().get());
    for (unsigned h = 0; h < helpers; ++h)
        pool->asyncFor([st, take] { take(*st); }, onMain ? &st->mainNode : currentContext);
    take(*st);
    std::unique_lock lock(*st->m);
    waitRunningSentBack(lock, *st->cv, onMain, [&] { return st->done == st->count; });
}

void after(double seconds, const Ref<Queue>& queue, Block block) {
    if (!queue) {
        KXLog("err: dispatch after %g s to a null queue, block dropped", seconds);
        return;
    }
    if (!block) return;
    Clock::duration delay = toDuration(seconds);
    if (delay == Clock::duration::zero()) {
        queue->async(std::move(block));
        return;
    }
    timerThread().add(Clock::now() + delay, queue, std::move(block));
}

bool isMainThread() {
    static const pid_t pid = getpid();
    thread_local const bool onMain = gettid() == pid;
    return onMain;
}

void syncMain(Block block) { main()->sync(std::move(block)); }

void asyncMainOrNow(Block block) {
    if (!block) return;
    if (isMainThread())
        block();
    else
        main()->async(std::move(block));
}

void setMainQueueWaker(std::function<void()> waker) {
    MainState& st = mainState();
    st.waker.install(std::move(waker));
    bool pending;
    {
        std::lock_guard guard(st.m);
        pending = !st.jobs.empty();
    }
    if (pending) callWaker();
}

namespace {
std::atomic<const MainQueueTimer*> mainQueueTimer{nullptr};
}

void setMainQueueTimer(const MainQueueTimer* timer) { mainQueueTimer.store(timer); }

size_t drainMainQueue() {
    if (!isMainThread()) {
        KXLog("err: drainMainQueue called off the main thread");
        return 0;
    }
    const MainQueueTimer* timer = mainQueueTimer.load(std::memory_order_relaxed);
    const Clock::time_point drainStart = timer ? Clock::now() : Clock::time_point();
    MainState& st = mainState();
    size_t limit;
    {
        std::lock_guard guard(st.m);
        limit = st.jobs.size();
    }
    size_t ran = 0;
    // One block at a time from the shared queue, so a drain nested in a block keeps the order.
    while (ran < limit) {
        Job job;
        {
            std::lock_guard guard(st.m);
            if (st.jobs.empty()) break;
            job = std::move(st.jobs.front());
            st.jobs.pop_front();
        }
        if (timer && timer->block) {
            const Clock::time_point start = Clock::now();
            runJob(kMainKey, job);
            timer->block(job.block.target_type(), Clock::now() - start);
        } else {
            runJob(kMainKey, job);
        }
        ++ran;
    }
    if (timer && timer->drain) timer->drain(ran, Clock::now() - drainStart);
    return ran;
}

bool runMainQueueUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    // Work on the main queue wakes the wait at once; other conditions are polled this often.
    constexpr auto kPoll = std::chrono::milliseconds(5);
    const Clock::time_point deadline = Clock::now() + toDuration(timeoutSeconds);
    const bool onMain = isMainThread();
    MainState& st = mainState();
    for (;;) {
        if (onMain) drainMainQueue();
        if (pred && pred()) return true;
        Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::unique_lock lock(st.m);
        st.cv.wait_until(lock, std::min(deadline, now + kPoll), [&] { return onMain && !st.jobs.empty(); });
    }
}
}  // namespace dispatch
