#pragma once
// Test process set-up: a private JEXO_HOME, which also holds ::testing::TempDir() (removed at
// exit), the offscreen Qt platform, the under-test flag that keeps sockets on loopback, and a
// watchdog that prints the threads' stacks of a process still running after JEXO_TEST_WATCHDOG
// seconds (default 90; 0 turns it off). Also a gate that holds a thread until the test lets it
// go, and a wait for a thread to block on a lock.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace testenv {
void prepare();
// The temporary home folder prepared for this process.
const std::string& homeFolder();
// A fresh empty folder below the home folder.
std::string makeTempFolder(const std::string& prefix = "t");

// A stall detector: runs fn on the calling thread while a watcher waits at most `limit` for it.
// A run still going then is stuck (a deadlock keeps its locks, so neither it nor the test could
// finish): the test fails with "stalled: <what>", the threads' stacks are printed, and the
// process ends at once instead of at ctest's time-out.
void finishWithin(std::chrono::milliseconds limit, const std::string& what, const std::function<void()>& fn);
// The same for a long run of small steps, whose whole time grows with the machine's load: fn
// calls step() after each one, and the run is stuck when `limit` passes without a step.
void keepStepping(std::chrono::milliseconds limit, const std::string& what,
                  const std::function<void(const std::function<void()>& step)>& fn);

// A thread that enters waits there until the test releases it.
class Gate {
public:
    void enterAndWait();
    // Whether a thread entered within 30 s.
    bool waitUntilEntered();
    void release();
    bool wasReleased();

private:
    std::mutex m_;
    std::condition_variable changed_;
    bool entered_ = false, released_ = false;
};

// The calling thread's kernel id, as /proc/self/task names it.
pid_t threadID();
// The process's thread count once /proc/self/task holds still (three reads 10 ms apart agree,
// within 5 s): a joined thread can stay listed for a moment after its join returns.
size_t settledThreadCount();
// Waits, at most `limit`, until `ended` holds or the thread `tid` (0 while not yet known) sleeps
// in a futex wait, as one blocked on a lock does; whether either came.
bool untilEndedOrWaitingForALock(const std::atomic<pid_t>& tid, const std::atomic<bool>& ended,
                                 std::chrono::milliseconds limit = std::chrono::seconds(60));
}  // namespace testenv
