#pragma once
// A scope for tearing down many members of the weak registries at once. While one lives (on
// any thread), a registry whose members leave owes its purge of emptied holders rather than
// running it every few leaves; when the last scope ends, each registry that owes one is purged
// once. Tearing down N members then visits about N holders rather than about 3 N, each a cold
// cache line.

#include <functional>

namespace basics {
class DeferredPurges {
public:
    DeferredPurges();
    ~DeferredPurges();
    DeferredPurges(const DeferredPurges&) = delete;
    DeferredPurges& operator=(const DeferredPurges&) = delete;

    // Files a purge to run when the last scope ends; false when no scope lives (the caller
    // purges now). Called under the owing array's lock; the purge, run by the thread that ends
    // the last scope, takes that lock itself.
    static bool owe(std::function<void()> purge);
};
}  // namespace basics
