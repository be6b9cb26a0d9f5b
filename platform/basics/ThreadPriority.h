#pragma once
// Priority of threads that do background work (loading and unloading library items, page scans).
// SCHED_BATCH keeps such a thread off the interactive wake-up path at the ordinary share of the
// processor. SCHED_IDLE would starve it, and every thread waiting on a lock it holds, for as long
// as the machine is busy, which during a performance is always.

#include <pthread.h>
#include <sched.h>

namespace threadpriority {
inline void background() {
    sched_param sp{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &sp);
}
inline void normal() {
    sched_param sp{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
}
// Background for the scope's life, then normal again (every return path of a load).
struct BackgroundScope {
    BackgroundScope() { background(); }
    ~BackgroundScope() { normal(); }
    BackgroundScope(const BackgroundScope&) = delete;
    BackgroundScope& operator=(const BackgroundScope&) = delete;
};
}  // namespace threadpriority
