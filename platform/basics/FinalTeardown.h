#pragma once
// A scope for the application's last teardown, when the process quits. While one lives (on any
// thread), members of the class-wide weak registries may skip leaving them one by one: a
// registry holds its members weakly, its walks skip members that are gone, and its identity
// lookups never take a newcomer at a freed address for a member. What is saved and checked at
// the exit is unchanged; only bookkeeping that nobody reads after the quit is left out.

namespace basics {
class FinalTeardown {
public:
    FinalTeardown();
    ~FinalTeardown();
    FinalTeardown(const FinalTeardown&) = delete;
    FinalTeardown& operator=(const FinalTeardown&) = delete;

    static bool underway();
};

// A scope for the teardown at the process's own exit, never for a shell torn down in a process
// that goes on. What that teardown would free is never read again, and the exit hands the
// memory back at once: parts may stop what runs (threads, players, outputs) and keep the rest,
// which stays reachable until the process is gone.
class ProcessEnd {
public:
    ProcessEnd();
    ~ProcessEnd();
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

    static bool underway();
};
}  // namespace basics
