#pragma once
// A lock held for a few pointer copies: taking it is one atomic exchange, giving it up a plain
// store (a mutex's unlock is a second atomic read-modify-write). Never hold it while calling out
// or while something may block.

#include <atomic>
#include <thread>

class SpinLock {
public:
    void lock() noexcept {
        while (locked_.exchange(true, std::memory_order_acquire)) {
            for (int spins = 0; locked_.load(std::memory_order_relaxed); ++spins) {
                if (spins >= 64) std::this_thread::yield();
#if defined(__x86_64__) || defined(__i386__)
                else
                    __builtin_ia32_pause();
#endif
            }
        }
    }
    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> locked_{false};
};
