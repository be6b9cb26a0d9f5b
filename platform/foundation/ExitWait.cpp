/*
 * Counts live Hold objects under one mutex and lets a thread wait, up to a limit, for the count to
 * reach zero.
 */
#include "platform/foundation/ExitWait.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace exitwait {
namespace {
struct State {
    std::mutex lock;
    std::condition_variable ended;
    int holds = 0;
};
// Never torn down: a hold may end while the exit runs.
State& state() {
    static auto* s = new State;
    return *s;
}
}  // namespace

Hold::Hold() {
    State& s = state();
    std::lock_guard guard(s.lock);
    ++s.holds;
}

Hold::~Hold() {
    State& s = state();
    {
        std::lock_guard guard(s.lock);
        --s.holds;
    }
    s.ended.notify_all();
}

bool waitForHolds(double seconds) {
    State& s = state();
    std::unique_lock guard(s.lock);
    // The count is tested before any waiting, so with no holds this returns true at once, even for
    // zero seconds.
    return s.ended.wait_for(guard, std::chrono::duration<double>(seconds), [&] { return s.holds == 0; });
}
}  // namespace exitwait
