/*
 * Runs a timer thread that calls back at each refresh boundary and copes with being started,
 * stopped or released from any thread, its own included. The link and its thread share one State
 * object; a running flag and a generation number in it tell a thread whether it may go on. Control
 * calls from other threads are serialised by a second mutex and join the old thread, while calls
 * from the link's thread only change flags, since a thread cannot join itself.
 */
#include "platform/gl/DisplayLink.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/gl/Screens.h"

namespace gl {

using Clock = std::chrono::steady_clock;

// Owned jointly by the link and the thread, so it outlives a link that is released inside its own
// callback. Lock order is controlMutex before mutex.
struct DisplayLink::State {
    std::mutex controlMutex;  // start/stop from threads other than the link's own
    std::mutex mutex;
    std::condition_variable cv;
    std::shared_ptr<const Callback> callback;
    std::shared_ptr<const ThreadStartHandler> threadStart;
    DisplayLink* owner = nullptr;
    bool running = false;
    uint64_t generation = 0;        // the thread of this generation may run
    uint64_t threadGeneration = 0;  // generation of the thread in `thread`
    std::thread thread;
    std::thread::id threadID;
    int64_t periodNs = 0;

    bool onLinkThread() const { return std::this_thread::get_id() == threadID; }
};

DisplayLink::DisplayLink(int32_t displayID, double rate)
    : displayID_(displayID), rate_(rate), state_(std::make_shared<State>()) {
    state_->owner = this;
    // Truncated to whole nanoseconds: 60 Hz gives 16666666.
    state_->periodNs = int64_t(1e9 / rate);
}

Ref<DisplayLink> DisplayLink::createWithDisplay(int32_t displayID) {
    std::optional<ScreenInfo> screen = displayID == -1 ? Screens::mainScreen() : Screens::screenWithID(displayID);
    if (!screen) return nullptr;
    return makeObject<DisplayLink>(displayID, screen->refreshRate);
}

Ref<DisplayLink> DisplayLink::createWithRefreshRate(double hertz) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(hertz >= 0.001 && hertz <= 1000)) return nullptr;
    return makeObject<DisplayLink>(-1, hertz);
}

int64_t DisplayLink::hostTime() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void DisplayLink::setCallback(Callback callback) {
    // A call in progress holds its own reference to the old function, so replacing it here, even
    // from within that call, does not destroy it midway.
    auto fn = std::make_shared<const Callback>(std::move(callback));
    std::lock_guard lock(state_->mutex);
    state_->callback = std::move(fn);
}

void DisplayLink::setThreadStartHandler(ThreadStartHandler handler) {
    auto fn = std::make_shared<const ThreadStartHandler>(std::move(handler));
    std::lock_guard lock(state_->mutex);
    state_->threadStart = std::move(fn);
}

bool DisplayLink::isRunning() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

bool DisplayLink::start() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return true;
        if (s.onLinkThread()) {
            // Restarted from its own callback: the same thread carries on, unless another
            // thread has stopped it meanwhile.
            if (s.generation != s.threadGeneration) return false;
            s.running = true;
            return true;
        }
    }
    std::lock_guard control(s.controlMutex);
    std::thread old;
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return true;
        // Makes any earlier thread fail its generation test, even though running is about to
        // become true again.
        ++s.generation;
        old = std::move(s.thread);
    }
    s.cv.notify_all();
    if (old.joinable()) old.join();  // a thread that stopped itself from its callback
    // Held until threadID is stored. The new thread needs this mutex before it runs any handler or
    // callback, so those find the right ID in onLinkThread().
    std::lock_guard lock(s.mutex);
    s.running = true;
    s.threadGeneration = s.generation;
    s.thread = std::thread(run, state_, s.generation);
    s.threadID = s.thread.get_id();
    return true;
}

void DisplayLink::stop() {
    State& s = *state_;
    {
        std::lock_guard lock(s.mutex);
        if (s.onLinkThread()) {
            s.running = false;  // the thread ends when the callback returns
            return;
        }
    }
    std::lock_guard control(s.controlMutex);
    std::thread thread;
    {
        std::lock_guard lock(s.mutex);
        s.running = false;
        ++s.generation;
        thread = std::move(s.thread);
    }
    s.cv.notify_all();
    // Joined with the state mutex released, because the ending thread must take that mutex to
    // leave its wait.
    if (thread.joinable()) thread.join();
}

void DisplayLink::run(std::shared_ptr<State> state, uint64_t generation) {
    State& s = *state;
    pthread_setname_np(pthread_self(), "DisplayLink");
    // On Linux a zero ID here means the calling thread, not the whole process.
    setpriority(PRIO_PROCESS, 0, -10);  // as high as the system allows; ordinary users keep 0
    std::shared_ptr<const ThreadStartHandler> threadStart;
    {
        std::lock_guard lock(s.mutex);
        threadStart = s.threadStart;
    }
    if (threadStart && *threadStart) (*threadStart)();

    const auto period = std::chrono::nanoseconds(s.periodNs);
    const Clock::time_point t0 = Clock::now();
    Clock::time_point next = t0 + period;
    std::unique_lock lock(s.mutex);
    // The wait gives false when the time is up with the link still wanted, which is a tick, and
    // true when it should end. Spurious wake-ups just keep waiting.
    while (!s.cv.wait_until(lock, next, [&] { return !s.running || s.generation != generation; })) {
        std::shared_ptr<const Callback> callback = s.callback;
        DisplayLink* owner = s.owner;
        lock.unlock();
        // The latest refresh boundary; refreshes missed while the callback ran are skipped.
        const int64_t k = std::max<int64_t>(1, (Clock::now() - t0) / period);
        // With a 10 ms period, a callback begun at 10 and finished at 35 makes the next wait end
        // at once with k = 3: the tick is stamped 30, the one at 20 is dropped, and the next is
        // due at 40. Counting from t0 keeps lateness from adding up.
        const Clock::time_point vsync = t0 + k * period;
        DisplayLinkTime now;
        now.hostTime = std::chrono::duration_cast<std::chrono::nanoseconds>(vsync.time_since_epoch()).count();
        now.videoTimeScale = kVideoTimeScale;
        now.videoRefreshPeriod = s.periodNs;
        now.videoTime = k * s.periodNs;
        DisplayLinkTime output = now;
        output.hostTime += s.periodNs;
        output.videoTime += s.periodNs;
        // Called without the mutex, so the callback may use the link's own methods.
        if (callback && *callback && owner) (*callback)(*owner, now, output);
        next = vsync + period;
        lock.lock();
    }
    // Thread IDs are reused once a thread is gone; this one no longer counts as the link's.
    if (s.threadID == std::this_thread::get_id()) s.threadID = std::thread::id();
}

void DisplayLink::prepareToBeDeleted() {
    if (objectDeleted()) return;
    State& s = *state_;
    bool self = false;
    {
        std::lock_guard lock(s.mutex);
        self = s.onLinkThread();
        if (self) {
            // Released by its own callback: the thread finishes that call and ends.
            s.running = false;
            ++s.generation;
            s.owner = nullptr;
            // Destroying a std::thread that is still joinable terminates the process, and joining
            // is impossible from here. The detached thread keeps State alive through its own
            // reference.
            if (s.thread.joinable()) s.thread.detach();
        }
    }
    if (!self) {
        // stop() locks the same mutex, so it is called only after the block above has released it.
        // Once it returns, the joined thread can no longer use the owner pointer.
        stop();
        std::lock_guard lock(s.mutex);
        s.owner = nullptr;
    }
    Object::prepareToBeDeleted();
}

std::string DisplayLink::description() const {
    char buf[80];
    std::snprintf(buf, sizeof buf, "<gl::DisplayLink display %d %.3f Hz>", displayID_, rate_);
    return buf;
}

}  // namespace gl
