#pragma once
// Hands the heap's free memory back to the system (glibc's malloc_trim). Nothing in a sanitizer
// build: its allocator is not glibc's, whose arenas malloc_trim would walk.

#include <malloc.h>

#include <atomic>
#include <functional>
#include <utility>

namespace heap {
inline void trim() {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    malloc_trim(0);
#endif
}

// Runs a pass (a trim by default) on request, one at a time. Requests while a pass runs make one
// more pass after it, since the frees they follow may lie behind where the running pass is; a
// trim walks the whole heap holding each arena's lock, so passes side by side only slow the
// threads that free.
class Trimmer {
public:
    explicit Trimmer(std::function<void()> pass = &trim) : pass_(std::move(pass)) {}
    void request() {
        again_.store(true);
        while (again_.load() && !running_.exchange(true)) {
            again_.store(false);
            pass_();
            running_.store(false);
        }
    }

private:
    std::function<void()> pass_;
    std::atomic<bool> running_{false}, again_{false};
};
}  // namespace heap
