/*
 * Counts the scopes alive across all threads and keeps filed purges under one lock until the count
 * returns to zero.
 */
#include "platform/basics/DeferredPurges.h"

#include <mutex>
#include <utility>
#include <vector>

namespace basics {
namespace {
struct State {
    std::mutex lock;
    int depth = 0;
    std::vector<std::function<void()>> owed;
};
State& state() {
    static auto* s = new State;  // members may still leave registries while statics go at exit
    return *s;
}
}  // namespace

DeferredPurges::DeferredPurges() {
    std::lock_guard guard(state().lock);
    ++state().depth;
}

DeferredPurges::~DeferredPurges() {
    std::vector<std::function<void()>> owed;
    {
        std::lock_guard guard(state().lock);
        // A nested end, say from 2 to 1, leaves the list for the last scope.
        if (--state().depth == 0) owed.swap(state().owed);
    }
    // Runs with the lock released, since owe is called under an array's lock that the purge takes
    // too.
    for (const std::function<void()>& purge : owed) purge();
}

bool DeferredPurges::owe(std::function<void()> purge) {
    std::lock_guard guard(state().lock);
    if (state().depth == 0) return false;
    state().owed.push_back(std::move(purge));
    return true;
}
}  // namespace basics
